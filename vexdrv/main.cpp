// vexdrv: the assembler driver of the 460 tool chain. It reads its options,
// plans the phases of each input file and runs the phase tools one after
// another as child processes.
#include "driver.h"
#include "message.h"
#include "options.h"
#include "platform.h"

#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  using namespace vexdrv;
  // --help alone needs no installation: the option table is built in.
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << helpText() << std::flush;
    return std::cout ? 0 : 1;
  }
  installSignalHandlers();
  try {
    readEnvironment();
    if (argc < 2)
      printUsage();
    findToolDirectories();
    createTemporaryFiles();
    parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    finishRun(runPhases());
  } catch (const std::bad_alloc &) {
    // The memory of the failed request is free again once the stack has
    // unwound; printing the message needs none.
    fatal(MessageId::OutOfMemory);
  } catch (const std::length_error &) {
    fatal(MessageId::OutOfMemory);
  }
}
