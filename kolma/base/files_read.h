// The run-wide record of the files a run reads: the source and its include
// files (in the order they were first opened, each once) and the option
// files. Outputs use it to refuse to replace an input; the dependency rule
// lists sourceFiles() then optionFiles().
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace kolma {

class FilesRead {
public:
  // A source or include file opened as `name`, listed as `foundAs` (the
  // name the user's names spell, see SourceFile::foundAs()); a file already
  // recorded (same device and inode, else same normalized path) is not
  // recorded again.
  void addSourceFile(const std::string &name, const std::string &foundAs);
  // An option file (-f), under the name it was given by; recorded once.
  void addOptionFile(const std::string &name);

  // The source and include files as found, in first-opened order, each once.
  const std::vector<std::string> &sourceFiles() const { return sourceFiles_; }
  // The option files as given, in the order they were read, each once.
  const std::vector<std::string> &optionFiles() const { return optionFiles_; }
  // Whether `name` is the same file as any recorded file: same device and
  // inode when both exist, else the same normalized path.
  bool contains(const std::string &name) const;

  void clear();

private:
  // Adds the file's keys; false when it was recorded already.
  bool add(const std::string &name);

  std::vector<std::string> sourceFiles_;
  std::vector<std::string> optionFiles_;
  std::unordered_set<std::string> identities_; // "device:inode"
  std::unordered_set<std::string> paths_;      // normalized paths
};

// The one record of the run.
FilesRead &filesRead();

} // namespace kolma
