// Command-line options and option files: the two option tables, word
// matching, argument attachment, the checks that turn a bad command line
// into warnings or fatal messages, and the values a run reads back.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kolma {

// Option ids: 0 is the source file, 1 to 21 the short options, 22 to 35 the
// long options.
enum OptionId : int32_t {
  OptSource = 0,
  OptNoBanner = 1,       // -$
  OptDefine = 2,         // -D
  OptErrorFile = 3,      // -e
  OptOptionFile = 4,     // -f
  OptFpu = 5,            // -FPU
  OptMessageName = 6,    // -GN
  OptDebug = 7,          // -g
  OptIncludePath = 8,    // -I
  OptSjis = 9,           // -J
  OptList = 10,          // -l
  OptListName = 11,      // -mf
  OptSimpleHistory = 12, // -ms
  OptPageLines = 13,     // -mp
  OptPageWidth = 14,     // -mw
  OptOutput = 15,        // -o
  OptBigEndian = 16,     // -Rbe
  OptLittleEndian = 17,  // -Rle
  OptSymbol = 18,        // -s
  OptCpu = 19,           // -T
  OptUndefine = 20,      // -U
  OptVersion = 21,       // -V
  OptBaseNumber = 22,    // --base-number
  OptCpuLong = 23,       // --cpu
  OptDisableMacroExpand = 24,
  OptDisablePreprocess = 25,
  OptEnableMultibyte = 26,
  OptInclude = 27,
  OptListLong = 28,
  OptListFileName = 29,
  OptListSimpleHistory = 30,
  OptListPageLine = 31,
  OptListPageWidth = 32,
  OptNewRegnameNotation = 33,
  OptSymbolLong = 34,
  OptNoIdentifierLimit = 35,
};

struct OptionSpec {
  int32_t id;
  std::string_view name;
  bool takesArgument;
  std::string_view syntax;
  std::string_view description;
};

// The tables, in matching order.
const std::vector<OptionSpec>& shortOptionTable();
const std::vector<OptionSpec>& longOptionTable();

inline constexpr std::string_view kUsageLine =
    "usage  :  kolma [option ...] [file] [option ...]";

// Character codes (--enable-multibyte, -J).
enum CharacterCode : int32_t { CodeSingleByte = 0, CodeEuc = 1, CodeSjis = 2, CodeUtf8 = 3 };
// Base codes (--base-number).
enum BaseCode : int32_t { BaseOctal = 0, BaseDecimal = 1, BaseHexadecimal = 2 };

class Options {
public:
  bool isSet(int32_t id) const { return given_.count(id) != 0; }
  // Processes command-line words; raises fatal messages.
  void parse(const std::vector<std::string>& words);
  void appendRuntimeText(std::string_view word);

  const std::string& sourceFileName() const { return sourceFileName_; }
  const std::string& errorFileName() const { return errorFileName_; }
  const std::vector<std::string>& optionFileNames() const { return optionFileNames_; }
  const std::string& listFileName() const { return listFileName_; }
  const std::string& outputFileName() const { return outputFileName_; }
  const std::vector<std::string>& defineLines() const { return defineLines_; }
  const std::vector<std::string>& variableLines() const { return variableLines_; }
  const std::vector<std::string>& undefineLines() const { return undefineLines_; }
  const std::vector<std::string>& includePaths() const { return includePaths_; }
  const std::vector<std::string>& includeLines() const { return includeLines_; }
  int32_t cpuId() const { return cpuId_; }
  const std::string& cpuEnvironmentName() const { return cpuEnvironmentName_; }
  int32_t characterCode() const { return characterCode_; }
  int32_t pageWidth() const { return pageWidth_; }
  int32_t pageLines() const { return pageLines_; }
  int32_t baseCode() const { return baseCode_; }
  const std::string& runtimeText() const { return runtimeText_; }

  // The option prologue: every generated directive line followed by a line
  // feed: #define lines, #undef lines, ?variable lines, #include lines.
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
  std::string runtimeText_;
};

Options& options();
void destroyOptions();

} // namespace kolma
