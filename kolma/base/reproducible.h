// What kolma writes into its output files about the machine it runs on:
// paths and the date. Every path written into an output file (debug `file`
// directives, message positions and headers of the error and list files,
// the include tree) goes through outputPath(), and every date through
// outputDateText(), so that a build can make them the same on every machine:
//   --file-prefix-map=OLD=NEW  a path that starts with OLD starts with NEW
//                              instead (the first mapping that matches wins);
//   SOURCE_DATE_EPOCH=SECONDS  the date is that time in UTC instead of now.
// Both are set by the run before any file is opened; unset, paths are
// written as they are and the date is the local time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kolma {

// The run owns one (Application) and hands it to what writes paths or the
// date: the message manager, the writers, the '#' pass (PassSettings).
class ReproducibleOutput {
public:
  // Paths as they are and the local time: what a run without
  // --file-prefix-map and SOURCE_DATE_EPOCH writes, and what a part made
  // without the run's settings (a test) writes.
  static const ReproducibleOutput &asIs();

  // Adds a mapping after those given before.
  void addFilePrefixMapping(std::string from, std::string to);
  // A path as written into an output file.
  std::string outputPath(std::string_view path) const;
  // A text that holds paths anywhere (a command line): every place where a
  // mapping's old prefix starts is rewritten, scanning from the left, the
  // first mapping that matches at a place winning. A --file-prefix-map word
  // itself then reads the same in every folder.
  std::string outputPathsInText(std::string_view text) const;

  // The time to write instead of the local time (seconds since the epoch).
  void setOutputTime(std::optional<int64_t> secondsSinceEpoch) { time_ = secondsSinceEpoch; }
  // The date written into output files, in the ctime form without its line
  // feed ("Mon Dec  1 02:20:00 2008").
  std::string outputDateText() const;

private:
  struct PrefixMapping {
    std::string from;
    std::string to;
  };

  // The old prefixes as a tree of characters (see reproducible.cpp).
  class PrefixTree {
  public:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    void add(std::string_view prefix, size_t mapping);
    // The first mapping whose prefix starts the text; an empty prefix
    // counts only when `emptyMatches`.
    size_t firstMatch(std::string_view text, bool emptyMatches) const;

  private:
    static uint64_t key(size_t node, char c) {
      return (static_cast<uint64_t>(node) << 8) | static_cast<unsigned char>(c);
    }
    std::unordered_map<uint64_t, size_t> edges_;
    std::vector<size_t> firstMapping_{kNone}; // per node; node 0 is the root
  };

  std::vector<PrefixMapping> mappings_;
  PrefixTree prefixes_;
  std::optional<int64_t> time_;
};

// Splits "OLD=NEW" at its first "="; false when there is none or OLD is
// empty.
bool parseFilePrefixMapping(std::string_view value, std::string &from, std::string &to);

// Reads a SOURCE_DATE_EPOCH value: decimal digits only, at most the end of
// year 9999; none when the text is anything else.
std::optional<int64_t> parseSourceDateEpoch(std::string_view text);

} // namespace kolma
