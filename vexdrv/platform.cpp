// POSIX implementation of the driver's platform services.
//
// Temporary file names live in fixed static buffers so that the signal
// handlers can remove them with async-signal-safe calls only (unlink, _exit):
// a handler never touches std::string or the heap. A name becomes visible to
// the handler only after it has been written completely.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vexdrv {
namespace {

constexpr int kMaxTemporaryFiles = 3;
constexpr std::size_t kMaxTemporaryName = 4096;

char temporaryNames[kMaxTemporaryFiles][kMaxTemporaryName];
volatile sig_atomic_t temporaryCount = 0;

extern "C" void onTerminatingSignal(int) {
  removeTemporaryFiles();
  _exit(255);
}

// The signals that end the driver through onTerminatingSignal. Besides the
// interrupt and termination signals, a hang-up (the terminal went away) and
// a broken pipe (the reader of standard output went away) would otherwise
// end the process with its temporary files left behind.
constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t terminatingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kTerminatingSignals)
    sigaddset(&set, signal);
  return set;
}

// Builds a NULL-terminated vector of pointers into the strings given.
std::vector<char *> pointerVector(const std::vector<std::string> &strings) {
  std::vector<char *> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string &text : strings)
    pointers.push_back(const_cast<char *>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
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

std::optional<std::string> createTemporaryFile(const std::string &pattern) {
  if (temporaryCount >= kMaxTemporaryFiles || pattern.size() >= kMaxTemporaryName)
    return std::nullopt;
  // Hold the signals back while the file exists but is not yet recorded, so
  // that a signal cannot leave it behind.
  sigset_t blocked = terminatingSignals();
  sigset_t previous;
  ::sigprocmask(SIG_BLOCK, &blocked, &previous);
  char *slot = temporaryNames[temporaryCount];
  std::memcpy(slot, pattern.c_str(), pattern.size() + 1);
  int descriptor = ::mkstemp(slot);
  if (descriptor >= 0) {
    ::close(descriptor);
    temporaryCount = temporaryCount + 1;
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (descriptor < 0)
    return std::nullopt;
  return std::string(slot);
}

void removeTemporaryFiles() {
  for (int index = 0; index < temporaryCount; ++index)
    ::unlink(temporaryNames[index]);
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onTerminatingSignal;
  action.sa_mask = terminatingSignals();
  for (int signal : kTerminatingSignals) {
    // A hang-up or broken pipe that the caller chose to ignore (nohup, for
    // one) stays ignored; the interrupt and termination signals are always
    // caught.
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    bool optional = signal == SIGHUP || signal == SIGPIPE;
    if (optional && current.sa_handler == SIG_IGN)
      continue;
    ::sigaction(signal, &action, nullptr);
  }
}

std::optional<int> runProgram(const std::string &path, const std::vector<std::string> &arguments,
                              const std::vector<std::string> &environment) {
  std::vector<char *> argv = pointerVector(arguments);
  std::vector<char *> envp = pointerVector(environment);
  pid_t child = 0;
  if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
    return std::nullopt;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return std::nullopt;
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  // A tool killed by a signal has failed; report it like a shell would.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace vexdrv
