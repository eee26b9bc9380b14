// vexstub: a stand-in for the driver's phase tools in behaviour tests.
//
// Copy it under a tool's name (vexmac, vexppr, vexasm, vexlnk). Each run
// appends two lines to the record file ("calls.log" in the current directory
// unless configured): its argument vector and its raw environment entries,
// each in single quotes:
//   vexasm argv: 'vexasm' '-z@'
//   vexasm env: ' ' ' ' ' ' ' ' '/q' ' ' ' ' '-I' '.' '-$' '-GN' 'a.asm' ...
// On success it writes its output (the entry after the last "-o"): its name
// on one line followed by the text of its input (the last entry), so that a
// test can follow a source through the phases.
//
// Its behaviour comes from a side file named after its own program path with
// ".cfg" added (e.g. q/bin/vexasm.cfg), one setting per line:
//   status N       exit with status N (default 0)
//   log PATH       the record file
//   started PATH   create PATH once the record is written, holding the
//                  stand-in's process id
//   wait PATH      then wait (at most 20 seconds) until PATH exists
//   finished PATH  create PATH just before exiting
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Settings {
  int status = 0;
  std::string log = "calls.log";
  std::string started;
  std::string wait;
  std::string finished;
};

std::string ownPath() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : "";
}

Settings readSettings() {
  Settings settings;
  std::ifstream file(ownPath() + ".cfg");
  std::string key;
  while (file >> key) {
    std::string value;
    std::getline(file >> std::ws, value);
    if (key == "status")
      settings.status = std::stoi(value);
    else if (key == "log")
      settings.log = value;
    else if (key == "started")
      settings.started = value;
    else if (key == "wait")
      settings.wait = value;
    else if (key == "finished")
      settings.finished = value;
  }
  return settings;
}

std::string quoted(const std::vector<std::string> &entries) {
  std::string line;
  for (const std::string &entry : entries)
    line += (line.empty() ? "'" : " '") + entry + "'";
  return line;
}

bool exists(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

void writeOutput(const std::string &tool, const std::vector<std::string> &environment) {
  std::string output;
  for (std::size_t at = 0; at + 1 < environment.size(); ++at)
    if (environment[at] == "-o")
      output = environment[at + 1];
  if (output.empty())
    return;
  std::string text = tool + "\n";
  const std::string &input = environment.back();
  struct stat info {};
  if (input != output && stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    std::ifstream in(input, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    text += content.str();
  }
  std::ofstream(output, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

int main(int argc, char **argv) {
  Settings settings = readSettings();
  std::vector<std::string> arguments(argv, argv + argc);
  std::vector<std::string> environment;
  for (char **entry = environ; *entry != nullptr; ++entry)
    environment.emplace_back(*entry);
  std::string tool = argc > 0 ? argv[0] : "?";
  {
    std::ofstream log(settings.log, std::ios::app);
    log << tool << " argv: " << quoted(arguments) << '\n';
    log << tool << " env: " << quoted(environment) << '\n';
  }
  if (!settings.started.empty())
    std::ofstream(settings.started) << getpid() << '\n';
  if (!settings.wait.empty()) {
    for (int tries = 0; tries < 400 && !exists(settings.wait); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (settings.status == 0 && !environment.empty())
    writeOutput(tool, environment);
  if (!settings.finished.empty())
    std::ofstream(settings.finished).flush();
  return settings.status;
}
