// POSIX implementation of the driver's platform services.
//
// Temporary file names live in fixed static buffers so that the signal
// handlers can remove them with async-signal-safe calls only (unlink, kill,
// _exit): a handler never touches std::string or the heap. A name becomes
// visible to the handler only after it has been written completely.
//
// Signals and the running tool: while a tool runs, its process id is kept in
// runningChild and a terminating signal is passed on to it with kill(); the
// driver goes on waiting, and once the tool has ended it removes its files
// and ends. For example, a build system's timeout sends SIGTERM to the
// driver while vexasm runs:
//   handler: kill(vexasm, SIGTERM), note SIGTERM -> waitid returns when
//   vexasm has ended -> the driver reaps it, removes TE, TE, TF, exits 255.
// The tool's pid stays in runningChild until the tool is reaped (waitid with
// WNOWAIT waits without reaping), so kill() can never reach a process that
// was given the same pid afterwards.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vexdrv {
namespace {

constexpr int kMaxTemporaryFiles = 3;
constexpr std::size_t kMaxTemporaryName = 4096;
constexpr int kInterruptedStatus = 255;

char temporaryNames[kMaxTemporaryFiles][kMaxTemporaryName];
volatile sig_atomic_t temporaryCount = 0;

// The tool being waited for (0 when none) and the last signal passed on to
// it. pid_t and sig_atomic_t are both int on Linux.
volatile sig_atomic_t runningChild = 0;
volatile sig_atomic_t forwardedSignal = 0;

extern "C" void onTerminatingSignal(int signal) {
  int savedErrno = errno;
  pid_t child = runningChild;
  if (child > 0) {
    // The tool decides how it ends; the driver waits for it.
    forwardedSignal = signal;
    ::kill(child, signal);
    errno = savedErrno;
    return;
  }
  removeTemporaryFiles();
  _exit(kInterruptedStatus);
}

// The signals whose default action ends the process and that may come from
// outside: the interrupt, termination, hang-up and quit signals, a broken
// pipe, the timer and resource-limit signals, the user and real-time
// signals. The fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP, SIGSYS) are left alone: they report a fault of the driver itself,
// after which no clean-up can be trusted.
std::vector<int> terminatingSignalList() {
  std::vector<int> list = {SIGINT,  SIGTERM,   SIGHUP,  SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1,
                           SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL};
#ifdef SIGSTKFLT
  list.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  list.push_back(SIGPWR);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    list.push_back(signal);
  return list;
}

sigset_t terminatingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : terminatingSignalList())
    sigaddset(&set, signal);
  return set;
}

// Holds the terminating signals back for the lifetime of the object.
class SignalBlock {
public:
  SignalBlock() {
    sigset_t blocked = terminatingSignals();
    ::sigprocmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock &) = delete;
  SignalBlock &operator=(const SignalBlock &) = delete;
  const sigset_t &previous() const { return previous_; }

private:
  sigset_t previous_;
};

// Builds a NULL-terminated vector of pointers into the strings given.
std::vector<char *> pointerVector(const std::vector<std::string> &strings) {
  std::vector<char *> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string &text : strings)
    pointers.push_back(const_cast<char *>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the program with the caller's signal mask (not the blocked one);
// returns 0 or the system's error number.
int spawn(pid_t &child, const std::string &path, char *const argv[], char *const envp[],
          const sigset_t &childMask) {
  posix_spawnattr_t attributes;
  int error = ::posix_spawnattr_init(&attributes);
  if (error != 0)
    return error;
  error = ::posix_spawnattr_setsigmask(&attributes, &childMask);
  if (error == 0)
    error = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  if (error == 0)
    error = ::posix_spawn(&child, path.c_str(), nullptr, &attributes, argv, envp);
  ::posix_spawnattr_destroy(&attributes);
  return error;
}

// Waits until the child has ended, without reaping it.
void waitUntilEnded(pid_t child) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR)
      return;
  }
}

} // namespace

std::optional<std::string> environmentValue(const char *name) {
  const char *value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  return std::string(value);
}

bool isRegularFile(const std::string &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isExecutableFile(const std::string &path) {
  return isRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

std::string fileIdentity(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    std::string identity = "i";
    identity += std::to_string(info.st_dev);
    identity += ':';
    identity += std::to_string(info.st_ino);
    return identity;
  }
  std::error_code failed;
  std::filesystem::path name = std::filesystem::absolute(path, failed);
  if (failed)
    name = path;
  name = name.lexically_normal();
  // A missing file in an existing folder: the folder by its real path, so
  // that "link/a.rel" and "a.rel" agree when link points to ".".
  std::filesystem::path folder = name.parent_path();
  char resolved[PATH_MAX];
  if (!folder.empty() && ::realpath(folder.c_str(), resolved) != nullptr)
    name = std::filesystem::path(resolved) / name.filename();
  std::string identity = "p";
  identity += name.string();
  return identity;
}

ReadResult readWholeFile(const std::string &path, std::size_t limit) {
  ReadResult result;
  // O_NOCTTY: opening a terminal must not make it the driver's.
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0)
    return result;
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    ::close(descriptor);
    return result;
  }
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    ::close(descriptor);
    result.status = ReadStatus::NotFileOrPipe;
    return result;
  }
  result.status = ReadStatus::Done;
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0) {
      result.status = ReadStatus::CannotOpen;
      break;
    }
    if (count == 0)
      break;
    if (result.text.size() + static_cast<std::size_t>(count) > limit) {
      result.status = ReadStatus::TooLarge;
      break;
    }
    result.text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  if (result.status != ReadStatus::Done)
    result.text.clear();
  return result;
}

std::optional<std::string> createTemporaryFile(const std::string &pattern) {
  if (temporaryCount >= kMaxTemporaryFiles || pattern.size() >= kMaxTemporaryName)
    return std::nullopt;
  int descriptor = -1;
  {
    // Hold the signals back while the file exists but is not yet recorded,
    // so that a signal cannot leave it behind.
    SignalBlock block;
    char *slot = temporaryNames[temporaryCount];
    std::memcpy(slot, pattern.c_str(), pattern.size() + 1);
    descriptor = ::mkstemp(slot);
    if (descriptor >= 0) {
      ::close(descriptor);
      temporaryCount = temporaryCount + 1;
    }
  }
  if (descriptor < 0)
    return std::nullopt;
  return std::string(temporaryNames[temporaryCount - 1]);
}

void removeTemporaryFiles() {
  for (int index = 0; index < temporaryCount; ++index)
    ::unlink(temporaryNames[index]);
}

void installSignalHandlers() {
  // A child-end signal ignored by the caller would make the system reap the
  // tools itself, and the driver could not learn how they ended.
  ::signal(SIGCHLD, SIG_DFL);
  struct sigaction action {};
  action.sa_handler = onTerminatingSignal;
  action.sa_mask = terminatingSignals();
  for (int signal : terminatingSignalList()) {
    // A signal that the caller chose to ignore (nohup, a background job's
    // quit signal) stays ignored; the interrupt and termination signals are
    // always caught, as a build system expects them to stop the run.
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0)
      continue;
    bool optional = signal != SIGINT && signal != SIGTERM;
    if (optional && current.sa_handler == SIG_IGN)
      continue;
    ::sigaction(signal, &action, nullptr);
  }
}

ProgramResult runProgram(const std::string &path, const std::vector<std::string> &arguments,
                         const std::vector<std::string> &environment) {
  std::vector<char *> argv = pointerVector(arguments);
  std::vector<char *> envp = pointerVector(environment);
  ProgramResult result;
  pid_t child = 0;
  {
    // A signal that arrives between the start and the recording of the pid
    // waits until the pid is known, and is then passed on to the tool.
    SignalBlock block;
    result.startError = spawn(child, path, argv.data(), envp.data(), block.previous());
    if (result.startError != 0)
      return result;
    runningChild = child;
  }
  waitUntilEnded(child);
  int status = 0;
  bool reaped = false;
  {
    SignalBlock block;
    runningChild = 0;
    pid_t ended = -1;
    while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    reaped = ended == child;
  }
  if (forwardedSignal != 0) {
    result.kind = ProgramResult::Interrupted;
    return result;
  }
  result.kind = ProgramResult::Exited;
  // A tool killed by a signal has failed; report it like a shell would. A
  // tool whose end cannot be learnt has failed too.
  if (!reaped)
    result.status = kInterruptedStatus;
  else if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else
    result.status = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return result;
}

std::string systemErrorText(int error) { return std::strerror(error); }

} // namespace vexdrv
