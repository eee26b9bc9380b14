#include "base/output_file.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "base/codes.h"
#include "base/error.h"
#include "base/files_read.h"
#include "base/platform.h"

namespace kolma {

namespace {

constexpr size_t kBufferSize = 256 * 1024;

// Names under these folders are system objects, never replaced by a rename:
// /dev/stdout leads through /proc to whatever standard output is, which may
// be a regular file that the shell holds open.
bool isSystemName(std::string_view name) {
  return name.rfind("/dev/", 0) == 0 || name.rfind("/proc/", 0) == 0;
}

} // namespace

OutputFile::OutputFile() : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
  out_.rdbuf()->pubsetbuf(buffer_.get(), kBufferSize);
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::writesInPlace(const std::string &name) {
  return isSystemName(name) || platform::isExistingNonRegularFile(name);
}

bool OutputFile::open(const std::string &name) {
  abandon();
  name_ = name;
  failureReason_.clear();
  platform::clearSystemError();
  if (writesInPlace(name)) {
    target_ = name;
    part_.clear();
    out_.open(name, std::ios::out | std::ios::binary);
  } else {
    target_ = platform::followLinks(name);
    part_ = partFileName(target_);
    out_.open(part_, std::ios::out | std::ios::trunc | std::ios::binary);
  }
  if (!out_.is_open())
    noteFailure();
  return out_.is_open();
}

void OutputFile::noteFailure() {
  const int error = platform::lastSystemError();
  failureReason_ = error != 0 ? platform::systemErrorText(error) : std::string();
}

void OutputFile::openOrRaise(const std::string &name, MessageId openFailed) {
  if (name.size() > kMaxOpenedNameLength)
    raiseFileFatal(openFailed, name, platform::systemErrorText(ENAMETOOLONG));
  if (!open(name))
    raiseFileFatal(openFailed, name, failureReason_);
}

OutputFile::Commit OutputFile::commit() {
  if (!out_.is_open())
    return Commit::WriteFailed;
  // The stream keeps no error number: the one the failing write or close
  // left is the reason.
  platform::clearSystemError();
  out_.flush();
  const bool written = static_cast<bool>(out_);
  if (!written)
    noteFailure();
  out_.close();
  const bool closed = written && !out_.fail();
  if (written && !closed)
    noteFailure();
  if (part_.empty())
    return closed ? Commit::Written : Commit::WriteFailed;
  Commit result = Commit::Written;
  if (!closed) {
    result = Commit::WriteFailed;
  } else if (filesRead().contains(target_)) {
    result = Commit::SameAsInput;
  } else if (std::rename(part_.c_str(), target_.c_str()) != 0) {
    noteFailure();
    result = Commit::WriteFailed;
  }
  if (result != Commit::Written)
    std::remove(part_.c_str());
  part_.clear();
  return result;
}

void OutputFile::abandon() {
  if (!out_.is_open())
    return;
  out_.close();
  if (!part_.empty())
    std::remove(part_.c_str());
  part_.clear();
}

void OutputFile::commitOrRaise(MessageId writeFailed) {
  switch (commit()) {
  case Commit::Written:
    return;
  case Commit::SameAsInput:
    raiseFatal(MessageId::SameFileNameTwice, name_);
  case Commit::WriteFailed:
    break;
  }
  raiseFileFatal(writeFailed, name_, failureReason_);
}

} // namespace kolma
