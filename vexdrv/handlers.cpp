// The own handling of the options whose values the driver treats itself:
// one short handler per option, dispatched by option id. Forwarding by tool
// mask has already happened when a handler runs.
#include "inputs.h"
#include "message.h"
#include "options.h"
#include "words.h"

#include <algorithm>

namespace vexdrv {
namespace {

// The option and its value as one word, as messages name it.
std::string optionText(const MatchedOption &option) { return "-" + option.name + option.value; }

// Which notation applies depends on whether -H has been accepted by the time this runs, so word
// order matters: "-H -O10h" passes, while "-O10h -H" fails on the "h" because decimal is still in
// force.
bool isNumberValue(std::string_view text) { return isNumber(text, gDriver.has(OptionId::H)); }

void requireNumber(const MatchedOption &option) {
  if (!isNumberValue(option.value))
    fatal(MessageId::Fatal112, optionText(option));
}

// Gives the tool's index into toolArguments and toolDirectories, or -1 for an unknown letter.
// Callers must test the sign before indexing or casting to Tool.
int toolOfLetter(char letter) {
  switch (letter) {
  case 'm':
    return Mac;
  case 'b':
    return Ppr;
  case 'a':
    return Asm;
  case 'l':
    return Lnk;
  default:
    return -1;
  }
}

// The directory must not be empty, since back() is undefined on an empty string; handleY ensures
// this with its length check.
std::string withTrailingSlash(std::string directory) {
  if (directory.back() != '/')
    directory += '/';
  return directory;
}

// Only a trailing "=" is refused, so "-DX" and "-DX=1" pass and "-DX=" is fatal.
void handleDefine(const MatchedOption &option) {
  if (!option.value.empty() && option.value.back() == '=')
    fatal(MessageId::Fatal113, optionText(option));
}

// Keeps just the first character of the value: "-Msab" gives warning 523 and puts "-Msa" on
// vexmac's list.
void handleMs(const MatchedOption &option) {
  std::string value = option.value;
  if (value.size() > 1) {
    warning(MessageId::Warning523);
    value.resize(1);
  }
  addToolWord(Mac, "-Ms" + value);
}

void handleOptimize(const MatchedOption &option) {
  // A bare -O is valid and skips the check, because isNumber rejects empty text.
  if (!option.value.empty())
    requireNumber(option);
  addToolWord(Asm, optionText(option));
}

// -W<tool letter>,<word>[,<word>...]: the words join that tool's list.
void handleW(const MatchedOption &option) {
  const std::string &value = option.value;
  // The empty test must come first, as there is no letter to read in an empty value.
  int tool = value.empty() ? -1 : toolOfLetter(value[0]);
  if (tool < 0 || value.size() < 3 || value[1] != ',')
    fatal(MessageId::Fatal113, optionText(option));
  std::vector<std::string> words;
  std::size_t start = 2;
  // Splits at commas and skips empty pieces: "a,-x,,y" yields "-x" and "y". When no comma is left,
  // min() turns npos into the length, so the last piece is taken and start moves past the end,
  // which stops the loop.
  while (start <= value.size()) {
    std::size_t comma = std::min(value.find(',', start), value.size());
    if (comma > start)
      words.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  // A value such as "a,," passes the length check above yet holds no word at all.
  if (words.empty())
    fatal(MessageId::Fatal113, optionText(option));
  for (std::string &word : words)
    addToolWord(static_cast<Tool>(tool), std::move(word));
}

// -Y<letter>,<directory>: a tool's program directory, the include directory
// (I) or one of the two library directories (L, U).
void handleY(const MatchedOption &option) {
  const std::string &value = option.value;
  // At least three characters are needed, which leaves one or more for the directory after the
  // letter and comma.
  if (value.size() < 3 || value[1] != ',')
    fatal(MessageId::Fatal113, optionText(option));
  std::string directory = withTrailingSlash(value.substr(2));
  DriverState &d = gDriver;
  int tool = toolOfLetter(value[0]);
  if (tool >= 0)
    d.toolDirectories[tool] = directory;
  else if (value[0] == 'I')
    d.includeDirectory = directory;
  else if (value[0] == 'L')
    d.libraryDirectoryL = directory;
  else if (value[0] == 'U')
    d.libraryDirectoryU = directory;
  else
    fatal(MessageId::Fatal113, optionText(option));
}

void handleNb(const MatchedOption &option) {
  const std::string &value = option.value;
  // The value must be exactly one digit from 0 to 3. Zero is accepted, but no word is added for it
  // below.
  if (value.size() != 1 || value[0] < '0' || value[0] > '3')
    fatal(MessageId::Fatal106, option.word);
  if (value != "0")
    addToolWord(Asm, optionText(option));
}

void handleErrorFile(const MatchedOption &option) {
  // Each tool gets the flag and the name as two separate words, so a name containing spaces stays
  // whole.
  for (Tool tool : {Mac, Ppr, Asm, Lnk}) {
    addToolWord(tool, "-e");
    addToolWord(tool, option.value);
  }
  // Created empty only after every option has been read and the names have
  // been checked: "-e keep.mac keep.mac" must not empty the source.
  gDriver.errorFileName = option.value;
}

void handleGm(const MatchedOption &option) {
  // -gm may be repeated, and each one adds its own pair for vexlnk, but the flag limits the "-g"
  // for vexasm to one: "-gm a -gm b" adds "-g" once and both "-gm" pairs.
  if (!gDriver.debugWordSentForGm) {
    addToolWord(Asm, "-g");
    gDriver.debugWordSentForGm = true;
  }
  addToolWord(Lnk, "-gm");
  addToolWord(Lnk, option.value);
}

// "-g" and "-g0" both become "-g" for vexasm, and "-g1" stays as it is. Another value is fatal
// before vexlnk's word is added.
void handleG(const MatchedOption &option) {
  if (option.value.empty() || option.value == "0")
    addToolWord(Asm, "-g");
  else if (option.value == "1")
    addToolWord(Asm, "-g1");
  else
    fatal(MessageId::Fatal112, optionText(option));
  addToolWord(Lnk, "-ga");
}

// -s<name>=<number> for vexmac.
void handleSymbol(const MatchedOption &option) {
  // Three failures get separate messages: "-sN" has no "=" (106), "-sN=" has no number (113), and
  // "-sN=1=2" fails the number check (112), because all the text after the first "=" must be one
  // number.
  std::size_t equals = option.value.find('=');
  if (equals == std::string::npos)
    fatal(MessageId::Fatal106, optionText(option));
  if (equals + 1 == option.value.size())
    fatal(MessageId::Fatal113, optionText(option));
  if (!isNumberValue(std::string_view(option.value).substr(equals + 1)))
    fatal(MessageId::Fatal112, optionText(option));
  addToolWord(Mac, optionText(option));
}

void handleWarnings(const MatchedOption &option) {
  if (!option.value.empty())
    requireNumber(option);
  // Warnings are printed as they arise, so this silences the driver only from here on; those
  // caused by earlier words are already out.
  if (option.value.empty() || option.value[0] == '0')
    gDriver.warningsSuppressed = true;
  addToolWord(Asm, optionText(option));
  addToolWord(Lnk, optionText(option));
}

} // namespace

// acceptOption calls this after setting the option's bit and forwarding by mask, so words added
// here follow the forwarded ones in a tool's list, and handlers see their own bit as set.
void handleOption(const MatchedOption &option) {
  const std::string &value = option.value;
  switch (option.row->id) {
  case OptionId::D:
    return handleDefine(option);
  case OptionId::F:
    requireNumber(option);
    return addToolWord(Lnk, optionText(option));
  case OptionId::I:
    for (Tool tool : {Mac, Ppr, Asm}) {
      addToolWord(tool, "-I");
      addToolWord(tool, value);
    }
    return;
  case OptionId::L:
    addToolWord(Lnk, "-L");
    return addToolWord(Lnk, value);
  case OptionId::Ms:
    return handleMs(option);
  case OptionId::O:
    return handleOptimize(option);
  case OptionId::W:
    return handleW(option);
  case OptionId::Y:
    return handleY(option);
  case OptionId::Nb:
    return handleNb(option);
  case OptionId::e:
    return handleErrorFile(option);
  // A nested -f never gets here: acceptOption ends the run when the option itself came from a
  // command file.
  case OptionId::f:
    gDriver.commandFiles.push_back(value);
    return openCommandFile(value);
  case OptionId::ga:
    return addToolWord(Asm, "-g");
  case OptionId::gm:
    return handleGm(option);
  case OptionId::g:
    return handleG(option);
  case OptionId::l:
    return handleList(option);
  // -o is not repeatable, so isExcluded drops a second one and the first name stands.
  case OptionId::o:
    gDriver.outputName = value;
    return;
  case OptionId::s:
    return handleSymbol(option);
  case OptionId::w:
    return handleWarnings(option);
  default: // forwarded by its mask, or read by phase planning
    return;
  }
}

} // namespace vexdrv
