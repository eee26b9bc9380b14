// An output file that appears only when it is complete.
//
//   OutputFile out;
//   if (!out.open(name))            // where the file is opened today
//     raiseFatal(...);              // unwritable folder, name taken, ...
//   out.stream() << ...;            // any number of writes
//   switch (out.commit()) { ... }   // at the end of the run
//
// open() creates "<target>.part" beside the file to be replaced; commit()
// flushes and closes it and renames it over the final name only when every
// write and the close succeeded. On any failure, and in abandon() or the
// destructor of a file never committed, the temporary file is removed and an
// earlier file of the final name stays exactly as it was. So nothing creates
// or truncates the final name before the end of the run.
//
// Names that are not replaced by a rename:
// - a symbolic link is followed: the file it points to is the one replaced
//   (the link stays a link);
// - a name that exists and is not a regular file (/dev/null, /dev/stdout, a
//   FIFO, a terminal), and any name under /dev/ or /proc/, is opened and
//   written in place; a rename would replace a device node. Its write errors
//   are reported by commit() the same way.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

namespace kolma {

enum class MessageId : int32_t; // base/error.h

class OutputFile {
public:
  enum class Commit {
    Written,     // the file is complete under its final name
    WriteFailed, // a write, the close or the rename failed; nothing replaced
    SameAsInput, // the final name is a file this run read; nothing replaced
  };

  OutputFile();
  ~OutputFile(); // abandons a file that was opened and never committed
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // Opens the temporary file beside `name` (or `name` itself, in place).
  // False when it cannot be created; nothing is left behind then.
  bool open(const std::string &name);
  // open(), with a name longer than kMaxOpenedNameLength or a failure
  // raised as the fatal message `openFailed` naming the file, with the
  // system's reason.
  void openOrRaise(const std::string &name, MessageId openFailed);
  // Whether open(name) would write the file in place (see above).
  static bool writesInPlace(const std::string &name);
  bool isOpen() const { return out_.is_open(); }
  std::ostream &stream() { return out_; }
  // The name as given to open().
  const std::string &name() const { return name_; }

  // Ends the file: see Commit. A file that is the same as one the run read
  // (see filesRead()) is refused before anything is replaced.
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
  void noteFailure();

  std::string name_;
  std::string target_; // the file replaced by the rename (links followed)
  std::string part_;   // the temporary file; empty when written in place
  std::unique_ptr<char[]> buffer_;
  std::ofstream out_;
  std::string failureReason_;
};

} // namespace kolma
