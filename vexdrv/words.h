// The word source of option parsing: the command-line words, the words of an
// open command file (-f) in their place, then the words of the option file
// named by VEXDRV once the command line is exhausted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexdrv {

struct Word {
  std::string text;
  bool fromCommandFile = false;
};

/// The whole text of a file, or nothing when it cannot be opened or read
/// (a directory, for instance).
std::optional<std::string> readTextFile(const std::string &name);

/// Splits command-file text into words: blanks and line feeds separate
/// words, double quotes group characters and are dropped, a backslash before
/// a double quote gives a literal double quote, any other backslash stays.
std::vector<std::string> splitCommandText(std::string_view text);

/// Starts the word source over the command-line words.
void startWords(std::vector<std::string> commandLine);

/// The next word, or nothing when every source is exhausted.
std::optional<Word> nextWord();

/// Reads a command file; its words come next. Fatal 20 when it cannot be read.
void openCommandFile(const std::string &name);

} // namespace vexdrv
