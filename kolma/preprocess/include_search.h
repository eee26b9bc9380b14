// The include-file search of the '#' pass and the path conventions it uses.
//
// A name in double quotes is looked for in the including file's directory
// first; then, for both forms, in each -I directory in order, in the
// "include" folder of the CPU's home variable (QHOME followed by the CPU
// name) and in the "include" folder of QHOME. An unset home variable leaves
// "include" relative to the working directory. An absolute name is tried
// alone.
//
// The C dialect's #include_next goes on with the search list after the
// directory in which the including file was found (from its start when the
// including file was not found in the list), and a file that holds
// "#pragma once" is included once: a later #include of the same file (the
// same device and inode, however it is spelt) inserts nothing.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kolma {

class FilesRead;
class SourceFile;
struct PassSettings;

// Where a candidate was found: the index of its directory in the search
// list (the -I directories, then the two home folders), or kNotSearched for
// the including file's folder and for an absolute name.
inline constexpr int32_t kNotSearched = -1;

// An include file found: the path it opens under (the including file's
// folder taken from its full path), the same file as the user's names spell
// it (see SourceFile::foundAs()) and the directory it was found in.
struct FoundInclude {
  std::string path;
  std::string foundAs;
  int32_t directory = kNotSearched;
};

// What one pass knows of the files it includes.
struct IncludedFiles {
  // Records that the file holds "#pragma once".
  void markOnce(const SourceFile &file);
  // Whether the file at the path was marked by "#pragma once".
  bool isOnce(const std::string &path) const;

  std::set<std::pair<uint64_t, uint64_t>> onceFiles; // device and inode
  std::unordered_map<const SourceFile *, int32_t> foundIn;
  // The run's record of the files read, which every include opened joins.
  FilesRead *filesRead = nullptr;
};

// The part of a path before its last "/" ("/" itself for a file in the root
// folder); empty when there is none.
std::string directoryOf(std::string_view path);
// The name alone when the directory is empty; otherwise the directory, a "/"
// unless it already ends with one, and the name.
std::string joinPath(std::string_view directory, std::string_view name);

// Where the file named by an #include opens for reading, searching the list
// from `firstDirectory` on (kNotSearched: the including file's folder first
// for the quoted form, then the whole list); Fatal 085 with the name and the
// system's reason when none opens.
FoundInclude findIncludeFile(const std::string &name, bool quoted, const SourceFile &includingFile,
                             const PassSettings &settings, int32_t firstDirectory = kNotSearched);

} // namespace kolma
