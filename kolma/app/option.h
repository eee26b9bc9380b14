// Command-line options and option files: the two option tables, word
// matching, argument attachment, the checks that turn a bad command line
// into warnings or fatal messages, and the values a run reads back.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arch/cpu_settings.h"
#include "base/codes.h"
#include "output/diagnostic_consumers.h"
#include "pass/pass_settings.h"

namespace kolma {

class FilesRead;

// Option ids, generated from the rows of app/options.def: 0 is the source
// file, 1 to 21 the short options, 22 and up the long options.
enum OptionId : int32_t {
#define KOLMA_OPTION(enumerator, id, ...) Opt##enumerator = id,
#include "app/options.def"
};

// The highest option id.
inline constexpr int32_t kLastOptionId = OptCppDialect;

// --diagnostics-color: auto colours when standard error is a terminal and
// NO_COLOR is not set.
enum class ColourChoice { Auto, Always, Never };

// The flags column of app/options.def: what the acceptance checks know of
// an option.
namespace option_flags {
enum OptionFlag : uint8_t {
  Repeatable = 1, // given again without a warning
  ListSub = 2,    // ignored with a warning unless a list option came before
  NamesFile = 4,  // an empty value is Fatal 011
  Prologue = 8,   // the value becomes a prologue line: no line end in it
  ListsForms = 16 // --help completes the row from the diagnostic forms
};
} // namespace option_flags

struct OptionSpec {
  int32_t id;
  std::string_view name;
  bool takesArgument;
  std::string_view syntax;      // empty: accepted but not described to users
  std::string_view description; // two parts are separated by a line feed
  uint8_t flags;                // option_flags::OptionFlag bits
};

// The row of an option id (0 to kLastOptionId).
const OptionSpec &optionSpec(int32_t id);

// The tables, in matching order.
std::span<const OptionSpec> shortOptionTable();
std::span<const OptionSpec> longOptionTable();

// The text of --help: the usage line, then one line per option of both
// tables, in table order: its syntax and its description (the parts of a
// two-part description joined by a space).
std::string helpText();

inline constexpr std::string_view kUsageLine = "usage  :  kolma [option ...] [file] [option ...]";

// Longest file name (-e, -f, -GN, -mf, source, output) and include path.
inline constexpr size_t kMaxFileNameLength = 1024;

class Options {
public:
  bool isSet(int32_t id) const { return given_.count(id) != 0; }
  // Processes the command-line words (program path excluded), then derives
  // the output and list names and checks the file names; raises fatal
  // messages, records warnings. The option files read join `filesRead`.
  void parse(const std::vector<std::string> &words, FilesRead &filesRead);
  void appendRuntimeText(std::string_view word);

  const std::string &sourceFileName() const { return sourceFileName_; }
  const std::string &errorFileName() const { return errorFileName_; }
  const std::vector<std::string> &optionFileNames() const { return optionFileNames_; }
  const std::string &listFileName() const { return listFileName_; }
  const std::string &outputFileName() const { return outputFileName_; }
  const std::vector<std::string> &defineLines() const { return defineLines_; }
  const std::vector<std::string> &variableLines() const { return variableLines_; }
  const std::vector<std::string> &undefineLines() const { return undefineLines_; }
  const std::vector<std::string> &includePaths() const { return includePaths_; }
  const std::vector<std::string> &includeLines() const { return includeLines_; }
  int32_t cpuId() const { return cpuId_; }
  const std::string &cpuEnvironmentName() const { return cpuEnvironmentName_; }
  int32_t characterCode() const { return characterCode_; }
  // Read only when option 14 or 32 (width), 13 or 31 (lines) is set.
  int32_t pageWidth() const { return pageWidth_; }
  int32_t pageLines() const { return pageLines_; }
  int32_t baseCode() const { return baseCode_; }
  // --dependencies (empty when not given) and every --dependency-target in
  // order.
  const std::string &dependencyFileName() const { return dependencyFileName_; }
  const std::vector<std::string> &dependencyTargets() const { return dependencyTargets_; }
  // Every --file-prefix-map as OLD and NEW, in order.
  const std::vector<std::pair<std::string, std::string>> &filePrefixMappings() const {
    return filePrefixMappings_;
  }
  // --diagnostics-format (the catalogue form when not given) and
  // --diagnostics-color.
  const DiagnosticForm &diagnosticsForm() const { return *diagnosticsForm_; }
  ColourChoice diagnosticsColour() const { return diagnosticsColour_; }
  // --limit-iterations and --limit-lines (the defaults when not given).
  int64_t iterationLimit() const { return iterationLimit_; }
  int64_t producedLineLimit() const { return producedLineLimit_; }
  // Whether the source is standard input ("-" or /dev/stdin).
  bool sourceIsStandardInput() const;
  // Whether an output (processed source, list, error or dependency file)
  // goes to standard output.
  bool writesStandardOutput() const;
  // What the passes and the CPU description act on, taken from the options.
  PassSettings passSettings() const;
  CpuSettings cpuSettings() const;
  const std::string &runtimeText() const { return runtimeText_; }

  // The option prologue: every generated directive line followed by a line
  // feed, all #define lines first, then #undef, ?variable and #include
  // lines, each group in command-line order.
  std::string prologue() const;

private:
  friend class OptionParser;

  std::set<int32_t> given_;
  std::string sourceFileName_;
  std::string errorFileName_;
  std::vector<std::string> optionFileNames_;
  std::string listFileName_;
  std::string outputFileName_;
  std::vector<std::string> defineLines_;
  std::vector<std::string> variableLines_;
  std::vector<std::string> undefineLines_;
  std::vector<std::string> includePaths_;
  std::vector<std::string> includeLines_;
  int32_t cpuId_ = 2;
  std::string cpuEnvironmentName_ = "QHOME16A";
  int32_t characterCode_ = CodeSingleByte;
  int32_t pageWidth_ = 0;
  int32_t pageLines_ = 0;
  int32_t baseCode_ = BaseDecimal;
  std::string dependencyFileName_;
  std::vector<std::string> dependencyTargets_;
  std::vector<std::pair<std::string, std::string>> filePrefixMappings_;
  const DiagnosticForm *diagnosticsForm_ = &diagnosticForms().front();
  ColourChoice diagnosticsColour_ = ColourChoice::Auto;
  int64_t iterationLimit_ = kDefaultIterationLimit;
  int64_t producedLineLimit_ = kDefaultProducedLineLimit;
  std::string runtimeText_;
};

// The words of an option file: line ends count as spaces, spaces and tabs
// separate words, double quotes group and are dropped, a backslash before a
// double quote makes it literal; no empty words.
std::vector<std::string> splitOptionFileWords(std::string_view text);

// The same words, each with the number of the line it starts on (from 1; a
// line feed, or a carriage return and a line feed, ends a line).
struct OptionFileWord {
  std::string text;
  int32_t line;
};
std::vector<OptionFileWord> splitOptionFileLines(std::string_view text);

// The option name nearest to a word that is not an option (by edit
// distance over the name part before any "="), or empty when none is near.
std::string_view nearestOptionName(std::string_view word);

// A file name split at its last "/" and its last ".".
struct FileNameParts {
  std::string directory;
  std::string stem;
  std::string extension;
};
FileNameParts splitFileName(std::string_view name);

Options &options();
void destroyOptions();

} // namespace kolma
