// Running a phase tool: its argument block, and either starting it or, with
// option "#", printing its command line.
#pragma once

#include "driver.h"

#include <string>
#include <vector>

namespace vexdrv {

/// The argument block of a tool: four single spaces, the QHOME460, QHOME
/// and TMP values (a single space when unset), the link inputs (vexlnk
/// only), the tool's option list and the phase words.
std::vector<std::string> argumentBlock(Tool tool, const std::vector<std::string> &phaseWords,
                                       const std::vector<std::string> &linkInputs);

/// Runs a tool and returns its result (0 success). With option "#" the
/// command line is printed instead and the result is 0. Fatal 116 when the
/// tool cannot be started.
int runTool(Tool tool, const std::vector<std::string> &phaseWords,
            const std::vector<std::string> &linkInputs = {});

} // namespace vexdrv
