// The driver's only contact with the operating system: environment variables,
// file tests and file identity, reading option sources, temporary files,
// signal handlers and child processes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vexdrv {

/// The value of an environment variable; an empty value counts as unset.
std::optional<std::string> environmentValue(const char *name);

/// True when the path names a regular file.
bool isRegularFile(const std::string &path);

/// True when the path names a regular file that may be executed.
bool isExecutableFile(const std::string &path);

/// A key that is equal for two names exactly when they name the same file:
/// the device and inode of a file that exists, else the absolute path with
/// "." and ".." resolved (the folder through its real path when it exists),
/// so that a file still to be made compares equal to other names for it.
std::string fileIdentity(const std::string &path);

/// The outcome of reading a whole file.
enum class ReadStatus {
  Done,
  CannotOpen,    // missing, unreadable, or failed while reading
  NotFileOrPipe, // a directory, a device or a socket: never read
  TooLarge,      // more bytes than the limit
};
struct ReadResult {
  ReadStatus status = ReadStatus::CannotOpen;
  std::string text;
};

/// Reads a regular file or a pipe to its end, at most `limit` bytes. Other
/// kinds of file are refused unread, so a device that never ends (/dev/zero)
/// cannot exhaust memory.
ReadResult readWholeFile(const std::string &path, std::size_t limit);

/// Creates a unique empty file from a pattern ending in "XXXXXX" and records
/// it for removal at the end of the run. Returns the file's name, or nothing
/// when it cannot be created.
std::optional<std::string> createTemporaryFile(const std::string &pattern);

/// Removes every recorded temporary file. Safe to call from a signal handler.
void removeTemporaryFiles();

/// Installs the handlers of every signal whose default action ends the
/// process (a hang-up, a broken pipe and the others stay ignored when the
/// caller ignores them; the interrupt and termination signals are always
/// caught). While a tool runs, a signal is passed on to it and the driver
/// waits for the tool to end; otherwise the temporary files are removed and
/// the process ends with status 255.
void installSignalHandlers();

/// The outcome of running a program.
struct ProgramResult {
  enum Kind { Exited, NotStarted, Interrupted } kind = NotStarted;
  int status = 0;     // Exited: the exit status (128 + signal when killed)
  int startError = 0; // NotStarted: the system's error number
};

/// Starts a program with the argument vector and the complete environment
/// given, and waits for it. A terminating signal received meanwhile is
/// passed on to the program; once it has ended the result is Interrupted.
ProgramResult runProgram(const std::string &path, const std::vector<std::string> &arguments,
                         const std::vector<std::string> &environment);

/// The system's text for an error number.
std::string systemErrorText(int error);

} // namespace vexdrv
