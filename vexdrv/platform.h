// The driver's only contact with the operating system: environment variables,
// file tests, temporary files, signal handlers and child processes.
#pragma once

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

/// Creates a unique empty file from a pattern ending in "XXXXXX" and records
/// it for removal at the end of the run. Returns the file's name, or nothing
/// when it cannot be created.
std::optional<std::string> createTemporaryFile(const std::string &pattern);

/// Removes every recorded temporary file. Safe to call from a signal handler.
void removeTemporaryFiles();

/// Installs the interrupt and termination handlers (also for a hang-up and a
/// broken pipe, unless these are ignored): they remove the temporary files
/// and end the process with status 255.
void installSignalHandlers();

/// Starts a program with the argument vector and the complete environment
/// given, and waits for it. Returns its exit status, or nothing when the
/// program could not be started.
std::optional<int> runProgram(const std::string &path, const std::vector<std::string> &arguments,
                              const std::vector<std::string> &environment);

} // namespace vexdrv
