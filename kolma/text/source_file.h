// The source files of a run: the nodes of the inclusion tree, with the
// listing text that each file collects for the list file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kolma {

class LineBuffer;

// A #line override of a line's position in messages. The file name is
// interned (see internOverrideName): every line that carries it shares one
// copy.
struct LineOverride {
  int32_t lineNumber = 0;
  std::string_view fileName;
};

// The one stored copy of an override file name; it lives until
// clearSourceFiles().
std::string_view internOverrideName(std::string_view name);

// One node of the inclusion tree. Created by create() and owned by a global
// registry until clearSourceFiles().
class SourceFile {
public:
  static SourceFile *create(std::string name, int32_t level);

  SourceFile(std::string name, int32_t level) : name_(std::move(name)), level_(level) {}
  SourceFile(const SourceFile &) = delete;
  SourceFile &operator=(const SourceFile &) = delete;

  // The name as written (command line or #include directive).
  const std::string &name() const { return name_; }
  // The path under which the file was opened; empty until set.
  const std::string &path() const { return path_; }
  void setPath(std::string path) { path_ = std::move(path); }
  // The path when there is one, else the name.
  const std::string &displayName() const { return path_.empty() ? name_ : path_; }
  // The path as the user's names spell it: the source's name as given, an
  // included file's name behind the folder it was found in as that folder
  // was spelled (the including file's folder, an -I folder, a home
  // variable's). Relative names stay relative, so the build's dependency
  // rules move with the tree. Empty until set.
  const std::string &foundAs() const { return foundAs_; }
  void setFoundAs(std::string path) { foundAs_ = std::move(path); }
  // 0 for the main source, the parent's level + 1 for an included file.
  int32_t level() const { return level_; }
  // The file's number among the files of the run (1, 2, ... in the order of
  // create()), by which lines refer to it; sourceFileOf() turns it back.
  uint32_t number() const { return number_; }

  // Adds an included file; its level must be this level + 1.
  void addChild(SourceFile *child);
  const std::vector<SourceFile *> &children() const { return children_; }
  // The including files, from the main file down to the parent.
  const std::vector<SourceFile *> &ancestors() const { return ancestors_; }
  // True when both ancestor chains start with the same file; `index` then
  // receives the position of the last entry the chains share.
  bool commonAncestor(const SourceFile &other, int32_t &index) const;

  // Adds the line's original (following `origin`) to the lines listed
  // under this file, unless that line was listed already. Only lines kept
  // for the list file are added (a run with history: lines are then never
  // edited where they are nor reused), so they are held as lines and their
  // listing texts are made when the list is written.
  void appendListing(LineBuffer *line);
  void appendListingOfAll(const std::vector<LineBuffer *> &lines);
  const std::vector<const LineBuffer *> &listedLines() const { return listed_; }
  // The listing texts of the listed lines, one after another.
  std::string listing() const;

  // Gives the lines just read from this file their load ordinals (1, 2, ...
  // continuing over every load into this file), which place them for the
  // #line overrides below.
  void numberLoadedLines(const std::vector<LineBuffer *> &lines);
  // #line: the lines read from this file with a load ordinal of `fromOrdinal`
  // or more are numbered from `firstNumber` on and carry `name`. A later
  // override replaces an earlier one from its ordinal on. One record per
  // directive: nothing is written into the lines.
  void addOverride(int32_t fromOrdinal, int32_t firstNumber, std::string_view name);
  // The override of the line with this load ordinal, if any.
  bool overrideFor(int32_t ordinal, LineOverride &result) const;

private:
  struct OverrideMark {
    int32_t fromOrdinal;
    int32_t firstNumber;
    std::string_view name;
  };

  std::string name_;
  std::string path_;
  std::string foundAs_;
  int32_t level_;
  uint32_t number_ = 0;
  std::vector<SourceFile *> children_;
  std::vector<SourceFile *> ancestors_;
  std::vector<const LineBuffer *> listed_;
  int32_t nextOrdinal_ = 1;
  std::vector<OverrideMark> overrides_; // by increasing fromOrdinal
};

// Destroys every SourceFile and forgets the opened files (end of run).
void clearSourceFiles();

namespace source_files {
// The files by number, entry 0 null; create() points this at its array.
inline SourceFile *const kNone[1] = {nullptr};
inline SourceFile *const *table = kNone;
} // namespace source_files

// The file of a number that create() gave (null for 0).
inline SourceFile *sourceFileOf(uint32_t number) { return source_files::table[number]; }

} // namespace kolma
