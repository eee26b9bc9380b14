#include "base/files_read.h"

#include <optional>

#include "base/platform.h"

namespace kolma {

namespace {

std::optional<std::string> identityKey(const std::string &name) {
  const std::optional<platform::FileIdentity> id = platform::fileIdentity(name);
  if (!id)
    return std::nullopt;
  return std::to_string(id->device) + ":" + std::to_string(id->inode);
}

} // namespace

bool FilesRead::add(const std::string &name) {
  const std::optional<std::string> identity = identityKey(name);
  if (identity && identities_.count(*identity) != 0)
    return false;
  bool fresh = paths_.insert(platform::normalizedPath(name)).second;
  if (identity)
    fresh = identities_.insert(*identity).second;
  return fresh;
}

void FilesRead::addSourceFile(const std::string &name, const std::string &foundAs) {
  if (add(name))
    sourceFiles_.push_back(foundAs);
}

void FilesRead::addOptionFile(const std::string &name) {
  if (add(name))
    optionFiles_.push_back(name);
}

bool FilesRead::contains(const std::string &name) const {
  if (const std::optional<std::string> identity = identityKey(name))
    return identities_.count(*identity) != 0;
  return paths_.count(platform::normalizedPath(name)) != 0;
}

void FilesRead::clear() {
  sourceFiles_.clear();
  optionFiles_.clear();
  identities_.clear();
  paths_.clear();
}

FilesRead &filesRead() {
  static FilesRead record;
  return record;
}

} // namespace kolma
