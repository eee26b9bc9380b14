// List options: "-l" alone asks vexmac and vexasm for their list files;
// "-l" followed by letters runs one sub-option per letter. The sub-options
// f, p and w take the rest of the word, or the next word, as their argument
// and end the word. For example
//   -lam      -> "-la" and "-lm" to vexlnk, link map requested
//   -lp 60    -> "-lp60" to vexmac, vexasm and vexlnk
//   -lf x.lst -> the list file name
#include "inputs.h"
#include "message.h"
#include "options.h"
#include "words.h"

namespace vexdrv {
namespace {

// The argument of f, p or w: the rest of the word, else the next word.
std::string subArgument(const MatchedOption &option, std::size_t letterAt, bool isName) {
  std::string rest = option.value.substr(letterAt + 1);
  if (!rest.empty())
    return rest;
  std::optional<Word> next = nextWord();
  if (isName && next && next->text == "--")
    next = nextWord();
  else if (isName && next && !next->text.empty() && next->text[0] == '-')
    fatal(MessageId::Fatal114, next->text);
  if (!next || next->text.empty())
    fatal(MessageId::Fatal106, option.word);
  return next->text;
}

std::string numberArgument(const MatchedOption &option, std::size_t letterAt) {
  std::string number = subArgument(option, letterAt, false);
  if (!isNumber(number, gDriver.has(OptionId::H)))
    fatal(MessageId::Fatal112, "-l" + std::string(1, option.value[letterAt]) + number);
  return number;
}

} // namespace

void handleList(const MatchedOption &option) {
  DriverState &d = gDriver;
  const std::string &letters = option.value;
  if (letters.empty()) {
    addToolWord(Mac, "-l");
    addToolWord(Asm, "-l");
    d.macListRequested = true;
    d.asmListRequested = true;
    return;
  }
  for (std::size_t at = 0; at < letters.size(); ++at) {
    char letter = letters[at];
    std::string word = "-l" + std::string(1, letter);
    switch (letter) {
    case 'a':
    case 'g':
    case 'i':
    case 'l':
    case 'm':
      addToolWord(Lnk, word);
      d.mapRequested = true;
      break;
    case 'n':
      addToolWord(Mac, word);
      d.macListRequested = true;
      break;
    case 's':
      addToolWord(Mac, word);
      addToolWord(Asm, word);
      break;
    case 'x':
      addToolWord(Mac, word);
      addToolWord(Lnk, word);
      d.mapRequested = true;
      break;
    case 'f':
      d.listFileName = subArgument(option, at, true);
      return;
    case 'p':
      word += numberArgument(option, at);
      for (Tool tool : {Mac, Asm, Lnk})
        addToolWord(tool, word);
      return;
    case 'w':
      word += numberArgument(option, at);
      addToolWord(Mac, word);
      addToolWord(Asm, word);
      return;
    default:
      fatal(MessageId::Fatal109, option.word);
    }
  }
}

} // namespace vexdrv
