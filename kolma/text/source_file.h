// The source files of a run: the nodes of the inclusion tree, with the
// listing text that each file collects for the list file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolma {

class LineBuffer;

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
  // 0 for the main source, the parent's level + 1 for an included file.
  int32_t level() const { return level_; }

  // Adds an included file; its level must be this level + 1.
  void addChild(SourceFile *child);
  const std::vector<SourceFile *> &children() const { return children_; }
  // The including files, from the main file down to the parent.
  const std::vector<SourceFile *> &ancestors() const { return ancestors_; }
  // True when both ancestor chains start with the same file; `index` then
  // receives the position of the last entry the chains share.
  bool commonAncestor(const SourceFile &other, int32_t &index) const;

  // Appends the listing text of the line's original (following `origin`)
  // unless that line was listed already.
  void appendListing(LineBuffer *line);
  void appendListingOfAll(const std::vector<LineBuffer *> &lines);
  const std::string &listing() const { return listing_; }

private:
  std::string name_;
  std::string path_;
  int32_t level_;
  std::vector<SourceFile *> children_;
  std::vector<SourceFile *> ancestors_;
  std::string listing_;
};

// Destroys every SourceFile and forgets the opened files (end of run).
void clearSourceFiles();

// The run-wide record of the files the run opened as its source or an
// include: each path once, in the order first opened (a dependency file
// lists them).
void recordOpenedFile(const std::string &path);
const std::vector<std::string> &openedFiles();

// A #line override of a line's position in messages.
struct LineOverride {
  int32_t lineNumber = 0;
  std::string fileName;
};

} // namespace kolma
