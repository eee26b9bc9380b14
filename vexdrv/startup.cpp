// Start-up: the environment, the configuration directory with the banner and
// help texts, the directories the tools are started from, and the temporary
// files that carry results between the phases.
#include "driver.h"
#include "message.h"
#include "platform.h"
#include "words.h"

#include <iostream>

namespace vexdrv {
namespace {

constexpr const char *kBannerTitle = "VEXA-460 Assembler (32)  ";
constexpr const char *kDriverVersion = "Driver Version 1.1b ";
constexpr const char *kBannerNotice = "Copyright (C) ORVANE Microsystems. All rights reserved.";

// Drops one trailing slash, since callers append "/etc/" or "/bin/": "/opt/q/" becomes "/opt/q". A
// lone "/" is kept.
std::optional<std::string> homeValue(const char *name) {
  std::optional<std::string> value = environmentValue(name);
  if (value && value->size() > 1 && value->back() == '/')
    value->pop_back();
  return value;
}

// Joins without a separator, so configDirectory must already be set and end in a slash, as
// readEnvironment leaves it.
std::string configurationFile(const char *name) { return gDriver.configDirectory + name; }

std::string makeTemporary(const std::string &directory, const char *stem) {
  std::string pattern = directory;
  // back() needs a non-empty directory; an empty TMP counts as unset and becomes "." in the
  // caller.
  if (pattern.back() != '/')
    pattern += '/';
  pattern += stem;
  pattern += "XXXXXX";
  std::optional<std::string> name = createTemporaryFile(pattern);
  if (!name)
    fatal(MessageId::Fatal020, pattern);
  return *name;
}

} // namespace

void readEnvironment() {
  DriverState &d = gDriver;
  d.qhome = homeValue("QHOME");
  d.qhome460 = homeValue("QHOME460");
  d.tmp = environmentValue("TMP");
  d.optionFile = environmentValue("VEXDRV");
  d.configDirectory = "./etc/";
  // There is no break, so when both homes hold vexdrv.env, QHOME460 wins over QHOME.
  for (const std::optional<std::string> &home : {d.qhome, d.qhome460}) {
    if (home && isRegularFile(*home + "/etc/vexdrv.env"))
      d.configDirectory = *home + "/etc/";
  }
}

void printBanner() {
  std::string path = configurationFile("vexdrv.env");
  std::string text = readTextFile(path);
  // Only the first line is used; without a newline, find gives npos and substr takes the whole
  // text.
  std::string version = text.substr(0, text.find('\n'));
  if (!version.empty() && version.back() == '\r')
    version.pop_back();
  std::cout << kBannerTitle << version << '\n';
  if (gDriver.has(OptionId::V))
    std::cout << kDriverVersion << '\n';
  std::cout << kBannerNotice << "\n\n";
}

void printUsage() {
  printBanner();
  std::string path = configurationFile("vexdrv.hlp");
  std::cout << readTextFile(path);
  finishRun(0);
}

void findToolDirectories() {
  DriverState &d = gDriver;
  for (int tool = 0; tool < kToolCount; ++tool) {
    // An executable program wins; failing that, a file that is there but
    // may not be executed is named, so that the failure to start it gives
    // the real reason (Permission denied) rather than a missing "./" file.
    std::optional<std::string> executable;
    std::optional<std::string> present;
    for (const std::optional<std::string> &home : {d.qhome460, d.qhome}) {
      if (!home)
        continue;
      const std::string directory = *home + "/bin/";
      if (!executable && isExecutableFile(directory + kToolNames[tool]))
        executable = directory;
      if (!present && isRegularFile(directory + kToolNames[tool]))
        present = directory;
    }
    d.toolDirectories[tool] = executable.value_or(present.value_or("./"));
  }
}

// Uses all three slots that createTemporaryFile can record, so a further call would end in
// Fatal020. The second file can carry vexmac's output and the third vexppr's.
void createTemporaryFiles() {
  DriverState &d = gDriver;
  std::string directory = d.tmp.value_or(".");
  d.firstTemporary = makeTemporary(directory, "TE");
  d.secondTemporary = makeTemporary(directory, "TE");
  d.thirdTemporary = makeTemporary(directory, "TF");
}

} // namespace vexdrv
