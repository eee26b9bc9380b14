#include "base/output_file.h"

#include <cerrno>
#include <optional>
#include <streambuf>
#include <utility>

#include "base/codes.h"
#include "base/error.h"
#include "base/files_read.h"
#include "base/platform.h"

namespace kolma {

namespace {

constexpr size_t kBufferSize = 256 * 1024;

// Permission bits of a new file, before the umask.
constexpr uint32_t kNewFileMode = 0666;

// How long a file written in place waits for another run's lock on it.
constexpr int kLockWaitMilliseconds = 60'000;

// System objects, never replaced by a rename: every name under /proc/, and
// a link under /dev/ (/dev/stdout, /dev/fd/1), which leads through /proc to
// whatever a descriptor is, maybe a regular file that the shell holds open.
// A regular file under /dev/ (in /dev/shm, a memory file system), or a name
// there that does not exist yet, is an ordinary output: written in place it
// could not even be created.
bool isSystemName(const std::string &name) {
  if (name.rfind("/proc/", 0) == 0)
    return true;
  return name.rfind("/dev/", 0) == 0 && platform::isSymbolicLink(name);
}

std::string folderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

// The bytes of one output on their way to its descriptor: gathered in a
// large buffer and written out when it is full and at the end.
class OutputFile::Buffer final : public std::streambuf {
public:
  enum class Mode { Temporary, InPlace, StandardOutput };

  Buffer(const FilesRead &inputs, int fd, Mode mode, std::string target, std::string temporary)
      : inputs_(inputs), fd_(fd), mode_(mode), target_(std::move(target)),
        temporary_(std::move(temporary)),
        bytes_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {
    setp(bytes_.get(), bytes_.get() + kBufferSize);
  }
  ~Buffer() override { discard(); }
  bool temporary() const { return mode_ == Mode::Temporary; }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;

  // Writes what is buffered, closes the descriptor and gives the file its
  // final name.
  Commit finish() {
    writeBuffered();
    bool written = !failed_;
    if (mode_ != Mode::StandardOutput) {
      const bool closed = platform::closeFile(std::exchange(fd_, -1));
      if (!closed && written)
        noteError();
      written = closed && written;
    } else
      fd_ = -1;
    if (mode_ != Mode::Temporary) {
      if (refused_)
        return Commit::SameAsInput;
      return written ? Commit::Written : Commit::WriteFailed;
    }
    Commit result = Commit::Written;
    if (!written)
      result = Commit::WriteFailed;
    else if (inputs_.contains(target_))
      result = Commit::SameAsInput;
    else if (!platform::renameTemporaryFile(temporary_, target_)) {
      noteError();
      result = Commit::WriteFailed;
    }
    if (result != Commit::Written)
      platform::removeTemporaryFile(temporary_);
    temporary_.clear();
    return result;
  }

  // The system's error number of the first failed write, close or rename
  // (0 when none was seen).
  int error() const { return error_; }

  // Drops the output: closes the descriptor and removes the temporary file.
  void discard() {
    if (fd_ < 0)
      return;
    if (mode_ != Mode::StandardOutput)
      platform::closeFile(fd_);
    fd_ = -1;
    if (mode_ == Mode::Temporary)
      platform::removeTemporaryFile(temporary_);
  }

protected:
  int_type overflow(int_type c) override {
    if (!writeBuffered())
      return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char *data, std::streamsize count) override {
    const auto size = static_cast<size_t>(count);
    if (size <= static_cast<size_t>(epptr() - pptr())) {
      traits_type::copy(pptr(), data, size);
      pbump(static_cast<int>(size));
      return count;
    }
    if (!writeBuffered() || !writeOut(data, size))
      return 0;
    return count;
  }

  int sync() override { return writeBuffered() ? 0 : -1; }

private:
  void noteError() {
    if (error_ == 0)
      error_ = platform::lastSystemError();
  }

  bool writeBuffered() {
    const auto size = static_cast<size_t>(pptr() - pbase());
    setp(bytes_.get(), bytes_.get() + kBufferSize);
    return writeOut(bytes_.get(), size);
  }

  // A regular file written in place is truncated when its first bytes go
  // out, and not at all when it is a file the run read. It is locked from
  // then until it is closed: two runs that write it at once (a file of
  // several links shared by parallel builds) would otherwise write over
  // each other's bytes at their own offsets, with holes between. A lock
  // that some other program keeps is waited for only so long.
  bool writeOut(const char *data, size_t size) {
    if (failed_ || fd_ < 0)
      return false;
    if (!started_) {
      started_ = true;
      if (mode_ == Mode::InPlace && inputs_.contains(target_)) {
        refused_ = true;
        failed_ = true;
        return false;
      }
      if (mode_ == Mode::InPlace && platform::isRegularFile(fd_)) {
        platform::lockForWriting(fd_, kLockWaitMilliseconds);
        if (!platform::truncateFile(fd_)) {
          noteError();
          failed_ = true;
          return false;
        }
      }
    }
    if (size > 0 && !platform::writeFully(fd_, data, size)) {
      noteError();
      failed_ = true;
    }
    return !failed_;
  }

  const FilesRead &inputs_;
  int fd_;
  Mode mode_;
  std::string target_;    // the file replaced (links followed) or written
  std::string temporary_; // the temporary file while it exists
  std::unique_ptr<char[]> bytes_;
  bool started_ = false; // the first bytes went out (even none at the end)
  bool failed_ = false;
  bool refused_ = false; // the file written in place is one the run read
  int error_ = 0;
};

OutputFile::OutputFile(const FilesRead &inputs) : inputs_(inputs) {}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::writesInPlace(const std::string &name) {
  return namesStandardOutput(name) || isSystemName(name) ||
         platform::isExistingNonRegularFile(name);
}

bool OutputFile::isOpen() const { return buffer_ != nullptr; }

bool OutputFile::replacesByRename() const { return buffer_ && buffer_->temporary(); }

std::ostream &OutputFile::stream() { return *stream_; }

bool OutputFile::open(const std::string &name) {
  abandon();
  name_ = name;
  failureReason_.clear();
  platform::clearSystemError();
  using Mode = Buffer::Mode;
  if (namesStandardOutput(name)) {
    buffer_ = std::make_unique<Buffer>(inputs_, platform::kStandardOutput, Mode::StandardOutput,
                                       name, std::string());
  } else if (writesInPlace(name)) {
    const int fd = platform::openExistingFileForWriting(name);
    if (fd >= 0)
      buffer_ = std::make_unique<Buffer>(inputs_, fd, Mode::InPlace, name, std::string());
  } else {
    const std::string target = platform::followLinks(name);
    const std::optional<platform::FileStatus> old = platform::fileStatus(target);
    const bool oldRegular = old && old->regular;
    int fd = -1;
    std::string temporary;
    if (!oldRegular || old->links == 1) {
      fd = platform::createTemporaryFile(folderOf(target), oldRegular ? old->mode : kNewFileMode,
                                         temporary);
      if (fd >= 0 && oldRegular && !platform::copyOwnerAndMode(fd, *old)) {
        platform::closeFile(fd);
        platform::removeTemporaryFile(temporary);
        fd = -1;
      }
    }
    if (fd >= 0) {
      buffer_ =
          std::make_unique<Buffer>(inputs_, fd, Mode::Temporary, target, std::move(temporary));
    } else if (oldRegular) {
      // A file of several links, or one in a folder that takes no new file.
      fd = platform::openExistingFileForWriting(target);
      if (fd >= 0)
        buffer_ = std::make_unique<Buffer>(inputs_, fd, Mode::InPlace, target, std::string());
    }
  }
  if (!buffer_) {
    const int error = platform::lastSystemError();
    failureReason_ = error != 0 ? platform::systemErrorText(error) : std::string();
    return false;
  }
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  return true;
}

void OutputFile::openOrRaise(const std::string &name, MessageId openFailed) {
  if (name.size() > kMaxOpenedNameLength)
    raiseFileFatal(openFailed, name, platform::systemErrorText(ENAMETOOLONG));
  if (!open(name))
    raiseFileFatal(openFailed, name, failureReason_);
}

OutputFile::Commit OutputFile::commit() {
  if (!buffer_)
    return Commit::WriteFailed;
  stream_->flush();
  const Commit result = buffer_->finish();
  if (result == Commit::WriteFailed && buffer_->error() != 0)
    failureReason_ = platform::systemErrorText(buffer_->error());
  stream_.reset();
  buffer_.reset();
  return result;
}

void OutputFile::abandon() {
  stream_.reset();
  buffer_.reset(); // the buffer's destructor discards the file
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
