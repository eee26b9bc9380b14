// The choices of the command line that the passes act on, built once by the
// run from its options and passed down, so that no pass reads the options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/codes.h"
#include "base/reproducible.h"

namespace kolma {

// The most work one run of the '?' pass may do, whatever the source: loop
// iterations in total (the nesting limit bounds only those open at once, so
// three nested loops of 21,845 would be 10^13) and lines made by loop
// iterations and macro calls in total. A real source stays far below both:
// 10^7 lines are fifteen times the most source lines a run may read and
// hundreds of megabytes of output. The lines bound the memory (1 to 2 GB at
// the limit), the iterations the time of loops that make no lines (a few
// seconds at the limit). Options raise them.
inline constexpr int64_t kDefaultIterationLimit = 100'000'000;
inline constexpr int64_t kDefaultProducedLineLimit = 10'000'000;

struct PassSettings {
  // One history edit per macro call (true), or one per rescanning level for
  // a list file that shows every level (false).
  bool simpleHistory = true;
  // Edits keep the replaced lines as history and directive lines are
  // listed, for the list file. Without a list file an edit within one line
  // rewrites that line in place and nothing is kept.
  bool keepHistory = true;
  // How multi-byte characters are read when a pass scans text again.
  CharacterCode characterCode = CodeSingleByte;
  // The base of numbers that ?num writes.
  BaseCode numberBase = BaseDecimal;
  // The -I folders, in command-line order.
  std::vector<std::string> includePaths;
  // The environment variable naming the installation of the current CPU's
  // include files (QHOME followed by the CPU name).
  std::string cpuEnvironmentName;
  // --disable-macro-expand: the macro processor starts restricted.
  bool restrictedMacros = false;
  // --limit-iterations and --limit-lines.
  int64_t iterationLimit = kDefaultIterationLimit;
  int64_t producedLineLimit = kDefaultProducedLineLimit;
  // --cpp-dialect: the '#' pass also reads what C headers use (defined,
  // variadic macros, __LINE__ and __FILE__, computed and next includes,
  // #warning, #pragma once) and expands arguments before substitution.
  bool cppDialect = false;
  // ?msg_stderr writes its text on standard error at once (and records it
  // for the error file). False when the form on standard error shows the
  // text itself (the SARIF log, which must be all that standard error
  // holds).
  bool rawUserMessages = true;
  // How paths and the date are written into what the passes make (__FILE__
  // and __DATE__ of the C dialect): the run's --file-prefix-map and
  // SOURCE_DATE_EPOCH. The run owns it.
  const ReproducibleOutput *reproducible = &ReproducibleOutput::asIs();
};

} // namespace kolma
