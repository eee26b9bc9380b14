/*
 * Hands option parsing one word at a time from file-level lists, each with its own read position.
 * startWords resets that shared state and has to come before the first nextWord. Text from files
 * goes through readTextFile and splitCommandText before it is queued, while command-line words are
 * taken as they are.
 */
#include "words.h"

#include "driver.h"
#include "message.h"
#include "platform.h"

namespace vexdrv {
namespace {

struct WordList {
  std::vector<std::string> words;
  std::size_t next = 0;
  bool exhausted() const { return next >= words.size(); }
};

WordList commandLineWords;
WordList commandFileWords;
WordList optionFileWords;
bool commandFileOpen = false;
bool optionFileRead = false;

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::vector<std::string> readWordFile(const std::string &name) {
  return splitCommandText(readTextFile(name));
}

} // namespace

std::string readTextFile(const std::string &name) {
  ReadResult read = readWholeFile(name, kMaxWordFileSize);
  // Tested ahead of the general failure so that an oversized file gets its own message with the
  // limit.
  if (read.status == ReadStatus::TooLarge)
    fatal(MessageId::FileTooLarge, name, std::to_string(kMaxWordFileSize));
  if (read.status != ReadStatus::Done)
    fatal(MessageId::Fatal020, name);
  return std::move(read.text);
}

std::vector<std::string> splitCommandText(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false; // a quoted empty word counts as a word
  bool quoted = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    // Checked before the plain quote, so an escaped quote never toggles grouping: a"b c"\"d gives
    // the single word ab c"d.
    if (c == '\\' && at + 1 < text.size() && text[at + 1] == '"') {
      word += '"';
      inWord = true;
      ++at;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (isSeparator(c) && !quoted) {
      if (inWord)
        words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord)
    words.push_back(std::move(word));
  return words;
}

void startWords(std::vector<std::string> commandLine) {
  commandLineWords = WordList{std::move(commandLine), 0};
  commandFileWords = WordList{};
  optionFileWords = WordList{};
  commandFileOpen = false;
  optionFileRead = false;
}

std::optional<Word> nextWord() {
  if (commandFileOpen) {
    if (!commandFileWords.exhausted())
      return Word{commandFileWords.words[commandFileWords.next++], true};
    // Falls through to the command line in the same call, so an empty command file yields no word.
    commandFileOpen = false;
  }
  if (!commandLineWords.exhausted())
    return Word{commandLineWords.words[commandLineWords.next++], false};
  // Read lazily, and at most once per startWords.
  if (!optionFileRead && gDriver.optionFile) {
    optionFileRead = true;
    optionFileWords = WordList{readWordFile(*gDriver.optionFile), 0};
  }
  if (!optionFileWords.exhausted())
    return Word{optionFileWords.words[optionFileWords.next++], false};
  return std::nullopt;
}

void openCommandFile(const std::string &name) {
  commandFileWords = WordList{readWordFile(name), 0};
  commandFileOpen = true;
}

} // namespace vexdrv
