// Every operating-system call of kolma: the process locale, the working
// directory, file names and identities, environment variables, file
// reading and the local time. The rest of kolma reaches the system only
// through these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolma::platform {

// Sets the process locale "C" for all categories, whatever the environment
// says: character classes and case conversion are ASCII, and the texts of
// system errors in messages are the same on every machine.
void setProcessLocale();

// Makes a write past the file-size limit (ulimit -f) fail with an error
// that the writer reports, instead of ending the process by a signal and
// leaving a partial file.
void ignoreFileSizeSignal();

// The current working directory, or empty when it cannot be read into a
// buffer of 1,000 characters.
std::string currentDirectory();

// Whether a name is absolute: it begins with "/".
bool isAbsolutePath(std::string_view name);

// The full path of a name: the name itself when absolute, else the working
// directory, a "/" (unless the directory already ends with one) and the
// name; the name alone when the directory is unavailable.
std::string fullPath(const std::string &name);

// Identity of an existing file (device and inode); none when the name does
// not designate an existing file. Symbolic links are followed.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  bool operator==(const FileIdentity &) const = default;
};
std::optional<FileIdentity> fileIdentity(const std::string &name);

// Whether two names resolve to the same existing file.
bool sameExistingFile(const std::string &first, const std::string &second);

bool fileExists(const std::string &name);

// Whether a name designates an existing file (symbolic links followed) that
// is not a regular file: a device, a FIFO, a socket or a terminal.
bool isExistingNonRegularFile(const std::string &name);

// Whether a name is itself a symbolic link (the links of its folders are
// followed, its own is not): /dev/stdout and /dev/fd/1 are.
bool isSymbolicLink(const std::string &name);

// The name with its symbolic links followed: while the name is a link, it is
// replaced by the link's contents (a relative contents taken from the link's
// folder). The result may not exist (a dangling link); a chain of more than
// 40 links is left where it stands.
std::string followLinks(const std::string &name);

// The full path of a name with "." and empty parts removed and each ".."
// taken back with the part before it; symbolic links are not followed.
std::string normalizedPath(const std::string &name);

// What an existing file is (symbolic links followed): its identity, whether
// it is a regular file, its permission bits, owner, group and link count.
struct FileStatus {
  FileIdentity identity;
  bool regular;
  uint32_t mode; // the permission bits, 07777
  uint32_t owner;
  uint32_t group;
  uint64_t links;
};
std::optional<FileStatus> fileStatus(const std::string &name);

// The path of a file as the file system resolves it: the folder holding the
// name with its links and "." and ".." resolved, then the last name. For a
// folder that does not exist, normalizedPath(name).
std::string resolvedPath(const std::string &name);

// The identity of a standard stream (0 input, 1 output) when it is a
// regular file; none for a pipe, a terminal or a device.
std::optional<FileIdentity> standardStreamFileIdentity(int stream);

// Whether standard input can be read as a source: a regular file, a pipe, a
// socket or a terminal; not a device such as /dev/zero, which never ends.
bool isStandardInputReadable();

// Output files. A new file is created under a unique name in the folder of
// the file it is to replace and renamed over it at the end. Its name is
// kept in a fixed table from before the file exists until it is renamed or
// removed: SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGPIPE remove every file
// in the table and then end the process by the same signal (a signal that
// was ignored when kolma started stays ignored).
//
// Creates the file exclusively (never through a link, never over an
// existing file) with permission bits `mode` (less the umask) and returns
// its descriptor, or -1. `name` receives its path.
int createTemporaryFile(const std::string &folder, uint32_t mode, std::string &name);
// Renames a temporary file over `target` and forgets it; false when the
// rename failed (the file stays and is still remembered).
bool renameTemporaryFile(const std::string &name, const std::string &target);
// Removes a temporary file and forgets it.
void removeTemporaryFile(const std::string &name);
// Gives an open file the owner and group (where permitted) and then the
// permission bits of `status`. False when the bits cannot be set.
bool copyOwnerAndMode(int fd, const FileStatus &status);
// Opens an existing file for writing without truncating or creating it;
// -1 when it cannot be opened.
int openExistingFileForWriting(const std::string &name);
// Whether the descriptor is a regular file; such a file is truncated by
// truncateFile.
bool isRegularFile(int fd);
bool truncateFile(int fd);
// Takes an exclusive advisory lock (flock) on an open file, held until the
// descriptor is closed, so that runs which write one file in place take
// turns. A lock held elsewhere is waited for up to `waitMilliseconds`;
// false when it could not be had in that time or the file system has no
// locks.
bool lockForWriting(int fd, int waitMilliseconds);
// Writes every byte (again after an interruption); false on a write error.
bool writeFully(int fd, const char *data, size_t size);
// Closes the descriptor; false when the close reported an error (a write
// that failed late, as on a network file system).
bool closeFile(int fd);
inline constexpr int kStandardOutput = 1;

// Whether a name designates a file that can be opened for reading (a
// directory cannot).
bool isReadableFile(const std::string &name);

// Whether a name designates a regular file (symbolic links followed) that can
// be opened for reading. Devices, pipes and sockets are not: reading one may
// never end (a #include of "/dev/zero") or wait for a writer (a FIFO), and
// the check never opens them.
bool isReadableRegularFile(const std::string &name);

// Whether a name designates a regular file or a pipe (symbolic links
// followed) that can be opened for reading: what a main source or an
// option file may be. A pipe is opened by the reader, never here.
bool isReadableRegularFileOrPipe(const std::string &name);

// The whole contents of a file read as text: a carriage return directly
// followed by a line feed becomes one line feed, a lone carriage return
// stays. None when the file cannot be opened or read (or is a directory).
// When more than `limit` bytes can be read, reading stops there, the result
// is none and `tooLarge` (when given) becomes true.
std::optional<std::string> readTextFile(const std::string &name,
                                        size_t limit = static_cast<size_t>(-1),
                                        bool *tooLarge = nullptr);

// The system's text for an error number (strerror), for example "No space
// left on device".
std::string systemErrorText(int error);
// The number of the last failed system call (errno).
int lastSystemError();
void clearSystemError();

// Why a name cannot be read as a source: the system's text for the failure
// of stat() or access(), "Is a directory", "Not a regular file"; the text
// of ENOENT when the name is empty. Never opens the file (a FIFO would
// wait).
std::string readFailureReason(const std::string &name);

// Whether standard error is a terminal.
bool standardErrorIsTerminal();

// The value of an environment variable, or none when it is not set.
std::optional<std::string> environmentVariable(const std::string &name);

// Memory for the arenas that hold a run's lines and their tokens, in blocks
// of `bytes`: a power of two from kArenaFirstBlockBytes to kArenaBlockBytes.
// An arena starts small and doubles its blocks up to the largest, so that a
// short run maps in and zeroes only what it uses. Every block but the first
// is mapped in at once: filling it then costs one request instead of a page
// fault per 4 KB, which on a virtual machine is most of the time a large run
// takes; the first is left to fault in page by page, since mapping in all of
// it costs a run that fills a page or two of it more than the faults. Blocks of
// the largest size are aligned to it and, where the system offers them,
// advised to use huge pages. Throws std::bad_alloc when no memory is left.
inline constexpr size_t kArenaBlockBytes = size_t{2} << 20;
inline constexpr size_t kArenaFirstBlockBytes = size_t{64} << 10;
void *allocateArenaBlock(size_t bytes = kArenaBlockBytes);
void releaseArenaBlock(void *block, size_t bytes = kArenaBlockBytes);
// Zero-filled memory for a large table (a hash table that is touched all
// over), requested and mapped in the same way. Throws std::bad_alloc.
void *allocateZeroedTable(size_t bytes);
void releaseZeroedTable(void *table, size_t bytes);

// The local date and time in the ctime form without its line feed, for
// example "Mon Dec  1 02:20:00 2008".
std::string localTimeText();

// A time given in seconds since 1970-01-01 00:00:00 UTC, in the same form,
// in UTC.
std::string utcTimeText(int64_t secondsSinceEpoch);

} // namespace kolma::platform
