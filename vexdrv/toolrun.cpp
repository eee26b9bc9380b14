#include "toolrun.h"

#include "message.h"
#include "platform.h"

#include <iostream>

namespace vexdrv {
namespace {

// Entries of the block before the phase arguments.
constexpr std::size_t kFixedEntries = 7;

// The status of a run ended by a signal, as of a fatal message.
constexpr int kInterruptedStatus = 255;

std::string valueOrSpace(const std::optional<std::string> &value) { return value.value_or(" "); }

} // namespace

std::vector<std::string> argumentBlock(Tool tool, const std::vector<std::string> &phaseWords,
                                       const std::vector<std::string> &linkInputs) {
  const DriverState &d = gDriver;
  std::vector<std::string> block(4, " ");
  block.push_back(valueOrSpace(d.qhome460));
  block.push_back(valueOrSpace(d.qhome));
  block.push_back(valueOrSpace(d.tmp));
  if (tool == Lnk)
    block.insert(block.end(), linkInputs.begin(), linkInputs.end());
  const std::vector<std::string> &options = d.toolArguments[tool];
  block.insert(block.end(), options.begin(), options.end());
  block.insert(block.end(), phaseWords.begin(), phaseWords.end());
  return block;
}

int runTool(Tool tool, const std::vector<std::string> &phaseWords,
            const std::vector<std::string> &linkInputs) {
  std::string path = gDriver.toolDirectories[tool] + kToolNames[tool];
  std::vector<std::string> block = argumentBlock(tool, phaseWords, linkInputs);
  if (gDriver.has(OptionId::Hash)) {
    std::cout << path << " : '" << kToolNames[tool] << "'";
    for (std::size_t at = kFixedEntries; at < block.size(); ++at)
      std::cout << " '" << block[at] << "'";
    std::cout << '\n';
    return 0;
  }
  // The tool's output follows the driver's own lines, which must not be lost.
  flushStandardOutput();
  ProgramResult result = runProgram(path, {kToolNames[tool], "-z@"}, block);
  switch (result.kind) {
  case ProgramResult::NotStarted:
    // E2BIG (an argument block too large), ENOENT, EACCES and the like.
    fatal(MessageId::Fatal116, path, systemErrorText(result.startError));
  case ProgramResult::Interrupted:
    // A signal was passed on to the tool and the tool has ended: the run
    // ends as the signal asked.
    finishRun(kInterruptedStatus);
  case ProgramResult::Exited:
    break;
  }
  return result.status;
}

} // namespace vexdrv
