// The word source of option parsing: the command-line words, the words of an
// open command file (-f) in their place, then the words of the option file
// named by VEXDRV once the command line is exhausted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexdrv {

struct Word {
  std::string text;
  bool fromCommandFile = false;
};

/// The most a command file, the option file or a configuration file may
/// hold. Their words end up in the tools' argument blocks, which the system
/// bounds at 2 MiB in all (Linux's usual limit), so a longer file cannot be
/// meant; the bound keeps a file that never ends (a pipe from "yes") from
/// exhausting memory.
inline constexpr std::size_t kMaxWordFileSize = std::size_t{2} << 20;

/// The whole text of a regular file or a pipe. Fatal 20 when it cannot be
/// opened or read or is another kind of file (a directory, /dev/zero), fatal
/// "File too large" beyond kMaxWordFileSize bytes.
std::string readTextFile(const std::string &name);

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
