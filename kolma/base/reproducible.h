// What kolma writes into its output files about the machine it runs on:
// paths and the date. Every path written into an output file (debug `file`
// directives, message positions and headers of the error and list files,
// the include tree) goes through outputPath(), and every date through
// outputDateText(), so that a build can make them the same on every machine:
//   --file-prefix-map=OLD=NEW  a path that starts with OLD starts with NEW
//                              instead (the first mapping that matches wins);
//   SOURCE_DATE_EPOCH=SECONDS  the date is that time in UTC instead of now.
// Both are process-wide and set once by the run before any file is opened;
// unset, paths are written as they are and the date is the local time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolma {

// Adds a mapping after those given before.
void addFilePrefixMapping(std::string from, std::string to);
// Splits "OLD=NEW" at its first "="; false when there is none or OLD is
// empty.
bool parseFilePrefixMapping(std::string_view value, std::string &from, std::string &to);

// A path as written into an output file.
std::string outputPath(std::string_view path);

// A text that holds paths anywhere (a command line): every place where a
// mapping's old prefix starts is rewritten, scanning from the left, the
// first mapping that matches at a place winning. A --file-prefix-map word
// itself then reads the same in every folder.
std::string outputPathsInText(std::string_view text);

// The time to write instead of the local time (seconds since the epoch).
void setOutputTime(std::optional<int64_t> secondsSinceEpoch);
// Reads a SOURCE_DATE_EPOCH value: decimal digits only, at most the end of
// year 9999; none when the text is anything else.
std::optional<int64_t> parseSourceDateEpoch(std::string_view text);

// The date written into output files, in the ctime form without its line
// feed ("Mon Dec  1 02:20:00 2008").
std::string outputDateText();

// Forgets the mappings and the time (end of run, tests).
void resetReproducibleOutput();

} // namespace kolma
