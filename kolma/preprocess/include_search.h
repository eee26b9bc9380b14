// The include-file search of the '#' pass and the path conventions it uses.
//
// A name in double quotes is looked for in the including file's directory
// first; then, for both forms, in each -I directory in order, in the
// "include" folder of the CPU's home variable (QHOME followed by the CPU
// name) and in the "include" folder of QHOME. An unset home variable leaves
// "include" relative to the working directory. An absolute name is tried
// alone.
#pragma once

#include <string>
#include <string_view>

namespace kolma {

class SourceFile;
struct PassSettings;

// The part of a path before its last "/" ("/" itself for a file in the root
// folder); empty when there is none.
std::string directoryOf(std::string_view path);
// The name alone when the directory is empty; otherwise the directory, a "/"
// unless it already ends with one, and the name.
std::string joinPath(std::string_view directory, std::string_view name);

// An include file found: the path it opens under (the including file's
// folder taken from its full path) and the same file as the user's names
// spell it (see SourceFile::foundAs()).
struct FoundInclude {
  std::string path;
  std::string foundAs;
};

// Where the file named by an #include opens for reading; Fatal 085 with the
// name when it opens nowhere.
FoundInclude findIncludeFile(const std::string &name, bool quoted, const SourceFile &includingFile,
                             const PassSettings &settings);

} // namespace kolma
