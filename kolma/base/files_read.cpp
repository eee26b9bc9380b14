#include "base/files_read.h"

#include <optional>

#include "base/platform.h"

namespace kolma {

namespace {

// Built by appending: GCC 12 at -O3 warns (-Wrestrict) on "x" + string.
std::string identityKey(const platform::FileIdentity &id) {
  std::string key = "#";
  key += std::to_string(id.device);
  key += ':';
  key += std::to_string(id.inode);
  return key;
}

std::string standardStreamKey(int stream) {
  if (const std::optional<platform::FileIdentity> id = platform::standardStreamFileIdentity(stream))
    return identityKey(*id);
  return stream == 0 ? "<stdin>" : "<stdout>";
}

} // namespace

bool namesStandardInput(std::string_view name) { return name == "-" || name == "/dev/stdin"; }

bool namesStandardOutput(std::string_view name) { return name == "-" || name == "/dev/stdout"; }

std::string fileKey(const std::string &name, FileRole role) {
  if (role == FileRole::Source && namesStandardInput(name))
    return standardStreamKey(0);
  if (role == FileRole::Output && namesStandardOutput(name))
    return standardStreamKey(platform::kStandardOutput);
  if (const std::optional<platform::FileIdentity> id = platform::fileIdentity(name))
    return identityKey(*id);
  std::string key = "=";
  key += platform::resolvedPath(platform::followLinks(name));
  return key;
}

void FilesRead::addSourceFile(const std::string &name, const std::string &foundAs) {
  if (keys_.insert(fileKey(name, FileRole::File)).second)
    sourceFiles_.push_back(foundAs);
}

void FilesRead::addStandardInput() {
  if (const std::optional<platform::FileIdentity> id = platform::standardStreamFileIdentity(0))
    keys_.insert(identityKey(*id));
}

void FilesRead::addOptionFile(const std::string &name) {
  if (keys_.insert(fileKey(name, FileRole::File)).second)
    optionFiles_.push_back(name);
}

bool FilesRead::contains(const std::string &name) const {
  return keys_.count(fileKey(name, FileRole::Output)) != 0;
}

} // namespace kolma
