// An output file that appears only when it is complete.
//
//   OutputFile out;
//   if (!out.open(name))            // where the file is opened today
//     raiseFatal(...);              // unwritable folder, ...
//   out.stream() << ...;            // any number of writes
//   switch (out.commit()) { ... }   // at the end of the run
//
// open() creates a new file under a unique name in the folder of the file
// to be replaced, exclusively and never through a symbolic link, with the
// permission bits of the old file (and its owner where that is permitted)
// or those of a new file. commit() writes the rest, closes it and renames
// it over the final name only when every write and the close succeeded. On
// any failure, in abandon(), in the destructor of a file never committed
// and on a terminating signal, the temporary file is removed and an earlier
// file of the final name stays exactly as it was.
//
// A symbolic link as the name is followed: the file it points to is the one
// replaced (the link stays a link). Written in place instead, without a
// temporary file:
// - "-" and /dev/stdout: standard output, at its current position;
// - a name that exists and is not a regular file (/dev/null, a FIFO, a
//   terminal), any name under /proc/ and a link under /dev/ (/dev/fd/1): a
//   rename would replace a device node or the file behind a descriptor (a
//   regular file under /dev/, as in /dev/shm, is replaced like any other);
// - a regular file with more than one link, so that every link keeps
//   naming the same file;
// - a regular file that is writable in a folder where no new file can be
//   made.
// A regular file written in place is truncated only when the first bytes
// are written out (at the end of the run or once the buffer is full); a run
// that fails before leaves it as it was. From then until it is closed it
// holds an exclusive advisory lock, so that parallel runs writing it take
// turns (a lock held elsewhere is waited for up to a minute). Write errors
// are reported by commit() in every case.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace kolma {

enum class MessageId : int32_t; // base/error.h

class FilesRead;

class OutputFile {
public:
  enum class Commit {
    Written,     // the file is complete under its final name
    WriteFailed, // a write, the close or the rename failed; nothing replaced
    SameAsInput, // the final name is a file this run read; nothing replaced
  };

  // `inputs`: the files the run read, which the file must not replace; it
  // outlives the file.
  explicit OutputFile(const FilesRead &inputs);
  ~OutputFile(); // abandons a file that was opened and never committed
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // Opens the temporary file for `name` (or `name` itself, in place).
  // False when it cannot be created; nothing is left behind then.
  bool open(const std::string &name);
  // open(), with a name longer than kMaxOpenedNameLength or a failure
  // raised as the fatal message `openFailed` naming the file, with the
  // system's reason.
  void openOrRaise(const std::string &name, MessageId openFailed);
  // Whether `name` is a standard stream, a device or another file that is
  // never replaced by a rename (see above, first two cases).
  static bool writesInPlace(const std::string &name);
  bool isOpen() const;
  // Whether the open file is a temporary one that replaces the final name
  // at the end (false when written in place).
  bool replacesByRename() const;
  std::ostream &stream();
  // The name as given to open().
  const std::string &name() const { return name_; }

  // Ends the file: see Commit. A file that is the same as one the run read
  // (see the inputs) is refused before anything is replaced.
  Commit commit();
  // commit(), with a failure raised as a fatal message naming the file:
  // SameFileNameTwice for an input, `writeFailed` for a failed write.
  void commitOrRaise(MessageId writeFailed);
  // Closes and removes the temporary file; no-op when not open.
  void abandon();
  // The system's reason for the last failure of open() or commit() (empty
  // when it gave none).
  const std::string &failureReason() const { return failureReason_; }

private:
  class Buffer;
  const FilesRead &inputs_;
  std::string name_;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  std::string failureReason_;
};

} // namespace kolma
