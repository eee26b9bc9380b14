// The record of the files a run reads (the run owns it and hands it to what
// reads or writes files): the source and its include
// files (in the order they were first opened, each once) and the option
// files. Outputs use it to refuse to replace an input; the dependency rule
// lists sourceFiles() then optionFiles().
//
// Files are compared as files, by one key per name (fileKey): the device
// and inode of a file that exists, else the resolved path of its folder
// plus its last name. "-" names a standard stream: standard input as a
// source, standard output as an output.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kolma {

// Whether a source name means standard input ("-", or /dev/stdin).
bool namesStandardInput(std::string_view name);
// Whether an output name means standard output ("-", or /dev/stdout).
bool namesStandardOutput(std::string_view name);

// How a name is read when it is compared: a file name as it is, a source
// name or an output name (where "-" is a standard stream).
enum class FileRole { File, Source, Output };

// The key that two names share exactly when they designate the same file:
// "#device:inode" for an existing file (links followed), else "=" and the
// resolved path (links followed, folder resolved). A standard stream that
// is a regular file has that file's key, else its own fixed key.
std::string fileKey(const std::string &name, FileRole role);

class FilesRead {
public:
  // A source or include file opened as `name`, listed as `foundAs` (the
  // name the user's names spell, see SourceFile::foundAs()); a file already
  // recorded (same key) is not recorded again.
  void addSourceFile(const std::string &name, const std::string &foundAs);
  // The main source read from standard input: compared with the outputs
  // (when it is a regular file), never listed among the source files.
  void addStandardInput();
  // An option file (-f), under the name it was given by; recorded once.
  void addOptionFile(const std::string &name);

  // The source and include files as found, in first-opened order, each once.
  const std::vector<std::string> &sourceFiles() const { return sourceFiles_; }
  // The option files as given, in the order they were read, each once.
  const std::vector<std::string> &optionFiles() const { return optionFiles_; }
  // Whether the output `name` is the same file as any recorded file.
  bool contains(const std::string &name) const;

private:
  std::vector<std::string> sourceFiles_;
  std::vector<std::string> optionFiles_;
  std::unordered_set<std::string> keys_;
};

} // namespace kolma
