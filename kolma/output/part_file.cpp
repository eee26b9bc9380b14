/*
 * Streams output to a temporary name, renamed on commit and deleted on abandon. An open stream
 * marks a pending file, so abandon() after commit() does nothing. Special files are neither
 * renamed nor removed.
 */
#include "output/part_file.h"

#include <cstdio>
#include <filesystem>

#include "base/codes.h"

namespace kolma {

namespace {

constexpr size_t kBufferSize = 256 * 1024;

bool isSpecialFile(const std::string &name) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

} // namespace

PartFile::PartFile() : buffer_(std::make_unique<char[]>(kBufferSize)) {
  // Set before any open(), as a later call may have no effect; buffer_ is declared before out_, so
  // it outlives the stream.
  out_.rdbuf()->pubsetbuf(buffer_.get(), kBufferSize);
}

PartFile::~PartFile() { abandon(); }

bool PartFile::open(const std::string &name) {
  abandon();
  inPlace_ = isSpecialFile(name);
  partName_ = inPlace_ ? name : partFileName(name);
  out_.open(partName_, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out_.is_open())
    return false;
  finalName_ = name;
  return true;
}

bool PartFile::commit() {
  if (!out_.is_open())
    return false;
  out_.flush();
  const bool written = static_cast<bool>(out_);
  out_.close();
  if (inPlace_)
    return written && !out_.fail();
  // close() can fail as well, so its result is checked before the rename.
  if (written && !out_.fail() && std::rename(partName_.c_str(), finalName_.c_str()) == 0)
    return true;
  std::remove(partName_.c_str());
  return false;
}

void PartFile::abandon() {
  if (!out_.is_open())
    return;
  out_.close();
  if (!inPlace_)
    std::remove(partName_.c_str());
}

} // namespace kolma
