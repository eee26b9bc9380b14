#include "base/platform.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <new>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace kolma::platform {

namespace {

// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
public:
  explicit FileDescriptor(const std::string &name) : fd_(::open(name.c_str(), O_RDONLY)) {}
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  // Copying is barred because two owners would close the same descriptor twice.
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;

  // Open and not a directory.
  bool readable() const {
    struct stat info {};
    // Opening a directory for reading succeeds on POSIX systems, so the type has to be checked
    // separately. The check uses the open descriptor, so it describes the very file that will be
    // read.
    return fd_ >= 0 && ::fstat(fd_, &info) == 0 && !S_ISDIR(info.st_mode);
  }
  int get() const { return fd_; }

private:
  int fd_;
};

// Reads to the end, or false (with `tooLarge`) once more than `limit` bytes
// came.
bool readAll(int fd, std::string &out, size_t limit, bool &tooLarge) {
  char buffer[65536];
  for (;;) {
    // The test comes before each read, so a file of exactly `limit` bytes passes, and at most one
    // buffer beyond the limit is ever held.
    if (out.size() > limit) {
      tooLarge = true;
      return false;
    }
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0)
      return true;
    if (count < 0) {
      // A signal interrupted the read before any data came; the same read is tried again.
      if (errno == EINTR)
        continue;
      return false;
    }
    out.append(buffer, static_cast<size_t>(count));
  }
}

// Text mode: each carriage return + line feed pair becomes one line feed.
std::string joinLineEnds(const std::string &bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Only the carriage return directly before a line feed is dropped: "a\r\r\nb" becomes
    // "a\r\nb", and a lone carriage return stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
      continue;
    text += bytes[i];
  }
  return text;
}

} // namespace

// "C" is the locale every process starts in, so this finds nothing to load;
// a named locale would be looked up in the locale archive and the alias file
// on every run (a tenth of an empty run) and could only change the texts of
// system errors, which the outputs must not depend on.
void setProcessLocale() { std::setlocale(LC_ALL, "C"); }

// With the signal ignored, a write beyond the file size limit fails with an error that the caller
// can report, instead of ending the process.
void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

std::string currentDirectory() {
  char buffer[1000];
  if (::getcwd(buffer, sizeof buffer) == nullptr)
    return {};
  return buffer;
}

bool isAbsolutePath(std::string_view name) { return !name.empty() && name.front() == '/'; }

std::string fullPath(const std::string &name) {
  if (isAbsolutePath(name))
    return name;
  std::string directory = currentDirectory();
  // Without a known current directory the name stays relative.
  if (directory.empty())
    return name;
  if (directory.back() != '/')
    directory += '/';
  return directory + name;
}

std::optional<FileIdentity> fileIdentity(const std::string &name) {
  struct stat info {};
  if (name.empty() || ::stat(name.c_str(), &info) != 0)
    return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool sameExistingFile(const std::string &first, const std::string &second) {
  const std::optional<FileIdentity> a = fileIdentity(first);
  // Two names that cannot be looked up are not the same file, even when they are spelled alike.
  return a && a == fileIdentity(second);
}

bool fileExists(const std::string &name) { return fileIdentity(name).has_value(); }

bool isExistingNonRegularFile(const std::string &name) {
  struct stat info {};
  return !name.empty() && ::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

bool isSymbolicLink(const std::string &name) {
  struct stat info {};
  return !name.empty() && ::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string followLinks(const std::string &name) {
  std::string current = name;
  // The count bounds the walk, so links that point at each other end it with the name reached so
  // far.
  for (int links = 0; links < 40; ++links) {
    struct stat info {};
    if (current.empty() || ::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return current;
    // One byte more than the reported length lets a complete result be told from a cut one:
    // readlink() gives no other sign of truncation. Some links, such as those under /proc, report
    // length 0, and the doubling below then finds the room.
    std::string contents(static_cast<size_t>(info.st_size) + 1, '\0');
    for (;;) {
      const ssize_t size = ::readlink(current.c_str(), contents.data(), contents.size());
      if (size < 0)
        return current;
      if (static_cast<size_t>(size) < contents.size()) {
        contents.resize(static_cast<size_t>(size));
        break;
      }
      contents.resize(contents.size() * 2);
    }
    if (isAbsolutePath(contents)) {
      current = contents;
    } else {
      const size_t slash = current.rfind('/');
      // A relative link is resolved from the folder holding the link, not from the current
      // directory: "/a/b" pointing to "c" gives "/a/c".
      current = slash == std::string::npos ? contents : current.substr(0, slash + 1) + contents;
    }
  }
  return current;
}

// Works on the text alone: in "/a/./b//../c" the "." and the empty part are skipped and ".."
// removes "b", giving "/a/c". The views in `parts` point into `full`, which must outlive them.
std::string normalizedPath(const std::string &name) {
  const std::string full = fullPath(name);
  std::vector<std::string_view> parts;
  const std::string_view text(full);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root has nothing to remove and is ignored, so "/../a" is "/a".
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string_view part : parts)
    result.append("/").append(part);
  return result.empty() ? std::string("/") : result;
}

std::optional<FileStatus> fileStatus(const std::string &name) {
  struct stat info {};
  if (name.empty() || ::stat(name.c_str(), &info) != 0)
    return std::nullopt;
  return FileStatus{{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)},
                    S_ISREG(info.st_mode),
                    static_cast<uint32_t>(info.st_mode & 07777),
                    static_cast<uint32_t>(info.st_uid),
                    static_cast<uint32_t>(info.st_gid),
                    static_cast<uint64_t>(info.st_nlink)};
}

std::string resolvedPath(const std::string &name) {
  const size_t slash = name.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : name.substr(0, slash == 0 ? 1 : slash);
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  char buffer[PATH_MAX];
  if (last.empty() || last == "." || last == ".." || ::realpath(folder.c_str(), buffer) == nullptr)
    return normalizedPath(name);
  std::string path = buffer;
  if (path.back() != '/')
    path += '/';
  return path + last;
}

std::optional<FileIdentity> standardStreamFileIdentity(int stream) {
  struct stat info {};
  if (::fstat(stream, &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool isStandardInputReadable() {
  struct stat info {};
  if (::fstat(0, &info) != 0)
    return false;
  return S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ||
         ::isatty(0) == 1;
}

namespace {

// The temporary files that exist now, for the signal handler: fixed storage
// that the handler reads without allocating. A slot is filled before its
// file is created and emptied after the file is renamed or removed, both
// while the signals are held back.
constexpr size_t kTemporarySlots = 8;
char temporaryNames[kTemporarySlots][PATH_MAX];
volatile sig_atomic_t temporaryUsed[kTemporarySlots];
// Besides the requests to stop (SIGTERM, SIGINT, SIGHUP, SIGQUIT): SIGPIPE,
// which ends a run whose standard output is a pipe that its reader closed
// (kolma - | head).
constexpr int kTerminatingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void removeTemporaryFilesAndEnd(int signalNumber) {
  for (size_t slot = 0; slot < kTemporarySlots; ++slot)
    if (temporaryUsed[slot] != 0)
      ::unlink(temporaryNames[slot]);
  // The signal is held back while the handler runs; it ends the process by
  // its default action as soon as the handler returns.
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// Holds the terminating signals back for the life of the object.
class SignalHold {
public:
  SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : kTerminatingSignals)
      sigaddset(&held, signalNumber);
    ::sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalHold() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalHold(const SignalHold &) = delete;
  SignalHold &operator=(const SignalHold &) = delete;

private:
  sigset_t saved_;
};

void installTerminationHandlers() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  for (const int signalNumber : kTerminatingSignals) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = removeTemporaryFilesAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int other : kTerminatingSignals)
      sigaddset(&action.sa_mask, other);
    ::sigaction(signalNumber, &action, nullptr);
  }
}

std::optional<size_t> freeTemporarySlot() {
  for (size_t slot = 0; slot < kTemporarySlots; ++slot)
    if (temporaryUsed[slot] == 0)
      return slot;
  return std::nullopt;
}

std::optional<size_t> temporarySlotOf(const std::string &name) {
  for (size_t slot = 0; slot < kTemporarySlots; ++slot)
    if (temporaryUsed[slot] != 0 && name == temporaryNames[slot])
      return slot;
  return std::nullopt;
}

// Eight letters or digits that differ from run to run and from call to call.
std::string uniqueLetters() {
  static uint64_t state = 0;
  if (state == 0) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
            (static_cast<uint64_t>(::getpid()) << 40) ^ reinterpret_cast<uintptr_t>(&state);
    state |= 1;
  }
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string letters;
  for (int i = 0; i < 8; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    letters += kLetters[state % (sizeof kLetters - 1)];
  }
  return letters;
}

} // namespace

int createTemporaryFile(const std::string &folder, uint32_t mode, std::string &name) {
  const SignalHold hold;
  installTerminationHandlers();
  const std::optional<size_t> slot = freeTemporarySlot();
  if (!slot)
    return -1;
  const std::string prefix = folder.empty() ? std::string() : folder + "/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = prefix + "kolma-" + uniqueLetters() + ".part";
    if (name.size() >= PATH_MAX)
      return -1;
    name.copy(temporaryNames[*slot], name.size());
    temporaryNames[*slot][name.size()] = '\0';
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode & 0777));
    if (fd >= 0) {
      temporaryUsed[*slot] = 1;
      return fd;
    }
    if (errno != EEXIST)
      return -1;
  }
  return -1;
}

bool renameTemporaryFile(const std::string &name, const std::string &target) {
  const SignalHold hold;
  if (::rename(name.c_str(), target.c_str()) != 0)
    return false;
  if (const std::optional<size_t> slot = temporarySlotOf(name))
    temporaryUsed[*slot] = 0;
  return true;
}

void removeTemporaryFile(const std::string &name) {
  const SignalHold hold;
  ::unlink(name.c_str());
  if (const std::optional<size_t> slot = temporarySlotOf(name))
    temporaryUsed[*slot] = 0;
}

bool copyOwnerAndMode(int fd, const FileStatus &status) {
  // Only a privileged user may give a file away: the new file of another
  // user's output stays this user's, and then loses the set-user and
  // set-group bits, which would now name this user.
  const bool owned =
      ::fchown(fd, static_cast<uid_t>(status.owner), static_cast<gid_t>(status.group)) == 0;
  const uint32_t mode = owned ? status.mode : status.mode & ~uint32_t{06000};
  return ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

int openExistingFileForWriting(const std::string &name) {
  return ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

bool isRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool truncateFile(int fd) { return ::ftruncate(fd, 0) == 0; }

bool lockForWriting(int fd, int waitMilliseconds) {
  constexpr int kPauseMilliseconds = 10;
  for (int waited = 0;; waited += kPauseMilliseconds) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
      return false;
    if (waited >= waitMilliseconds)
      return false;
    struct timespec pause {
      0, kPauseMilliseconds * 1'000'000L
    };
    ::nanosleep(&pause, nullptr);
  }
}

bool writeFully(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool closeFile(int fd) { return ::close(fd) == 0; }

bool isReadableFile(const std::string &name) { return FileDescriptor(name).readable(); }

bool isReadableRegularFile(const std::string &name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && isReadableFile(name);
}

bool isReadableRegularFileOrPipe(const std::string &name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0)
    return false;
  // A pipe is checked by permission only, since opening it for reading would block until a writer
  // appears.
  if (S_ISFIFO(info.st_mode))
    return ::access(name.c_str(), R_OK) == 0;
  return S_ISREG(info.st_mode) && isReadableFile(name);
}

std::string systemErrorText(int error) { return std::strerror(error); }

int lastSystemError() { return errno; }
void clearSystemError() { errno = 0; }

std::string readFailureReason(const std::string &name) {
  struct stat info {};
  if (name.empty())
    return systemErrorText(ENOENT);
  if (::stat(name.c_str(), &info) != 0)
    return systemErrorText(errno);
  if (S_ISDIR(info.st_mode))
    return systemErrorText(EISDIR);
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
    return "Not a regular file";
  if (::access(name.c_str(), R_OK) != 0)
    return systemErrorText(errno);
  return systemErrorText(EIO);
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::optional<std::string> readTextFile(const std::string &name, size_t limit, bool *tooLarge) {
  const FileDescriptor file(name);
  std::string bytes;
  bool overLimit = false;
  // `tooLarge` is written only on failure, where it separates a file over the limit from one that
  // could not be read; on success the caller's value stays.
  if (!file.readable() || !readAll(file.get(), bytes, limit, overLimit)) {
    if (tooLarge != nullptr)
      *tooLarge = overLimit;
    return std::nullopt;
  }
  return joinLineEnds(bytes);
}

std::optional<std::string> environmentVariable(const std::string &name) {
  const char *value = std::getenv(name.c_str());
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

// Asks for huge pages (for a large enough range) and for the whole range to
// be mapped in at once. Advice only: a refusal changes nothing.
static void adviseMappedIn(void *memory, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes >= kArenaBlockBytes)
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(memory, bytes, MADV_POPULATE_WRITE);
#endif
}

void *allocateArenaBlock(size_t bytes) {
  if (bytes < kArenaBlockBytes) {
    void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
      throw std::bad_alloc();
    // The first and smallest block of an arena is what every run maps, and
    // a short run touches a page or two of it: it is left to fault in.
    if (bytes > kArenaFirstBlockBytes)
      adviseMappedIn(block, bytes);
    return block;
  }
  // Twice the size is mapped so that an aligned block can be cut out of it;
  // the unaligned head and tail are given back at once.
  const size_t size = kArenaBlockBytes;
  void *mapped =
      mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + size - 1) & ~(uintptr_t{size} - 1);
  if (aligned > start)
    munmap(mapped, aligned - start);
  if (const uintptr_t tail = start + 2 * size - (aligned + size); tail > 0)
    munmap(reinterpret_cast<void *>(aligned + size), tail);
  void *block = reinterpret_cast<void *>(aligned);
  adviseMappedIn(block, size);
  return block;
}

void *allocateZeroedTable(size_t bytes) {
  // Anonymous mappings come zero-filled from the kernel, so nothing needs clearing here.
  void *table = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (table == MAP_FAILED)
    throw std::bad_alloc();
  adviseMappedIn(table, bytes);
  return table;
}

void releaseZeroedTable(void *table, size_t bytes) {
  // `bytes` must be the size given to allocateZeroedTable(), since the mapping keeps no record of
  // it that could be looked up here.
  if (table != nullptr)
    munmap(table, bytes);
}

void releaseArenaBlock(void *block, size_t bytes) {
  if (block != nullptr)
    munmap(block, bytes);
}

namespace {

// The ctime form of a broken-down time, built by hand so that no locale
// can change the day and month names.
std::string ctimeText(const std::tm &time) {
  static constexpr const char *kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buffer[64];
  // The day is padded with a space and the clock fields with zeros, and unlike ctime() no line
  // feed is added. Zero seconds in UTC gives "Thu Jan  1 00:00:00 1970".
  std::snprintf(buffer, sizeof buffer, "%s %s %2d %02d:%02d:%02d %d", kDays[time.tm_wday % 7],
                kMonths[time.tm_mon % 12], time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                time.tm_year + 1900);
  return buffer;
}

} // namespace

std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr)
    return {};
  return ctimeText(local);
}

std::string utcTimeText(int64_t secondsSinceEpoch) {
  const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm utc{};
  // A time whose year does not fit the broken-down form makes the conversion fail, and the result
  // is then an empty text.
  if (::gmtime_r(&seconds, &utc) == nullptr)
    return {};
  return ctimeText(utc);
}

} // namespace kolma::platform
