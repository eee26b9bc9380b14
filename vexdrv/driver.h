// The driver's global state: filled by start-up and option parsing, read by
// phase planning and tool execution. One instance lives for the whole run.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vexdrv {

/// The phase tools, by the index that options use to forward words.
enum Tool { Mac = 0, Ppr = 1, Asm = 2, Lnk = 3 };
inline constexpr int kToolCount = 4;
inline constexpr std::array<const char *, kToolCount> kToolNames = {"vexmac", "vexppr", "vexasm",
                                                                    "vexlnk"};

/// Option ids: the bit of the option set and the key of each handler.
enum class OptionId : unsigned char {
#define VEXDRV_OPTION(table, name, id, spec, mask, syntax, description) name = id,
#include "options.def"
#undef VEXDRV_OPTION
};
inline constexpr std::size_t kOptionBits = 80;

/// Input classes, by suffix.
enum InputClass {
  Unclassified = 0,
  PreprocessedSource = 1,
  MacroSource = 2,
  AssemblerSource = 3,
  Object = 4,
  Library = 5,
  LinkerCommandFile = 6,
  Absolute = 7
};

struct SourceFile {
  std::string name;
  InputClass inputClass;
  std::size_t linkSlot; // where its object goes among the link inputs
};

struct DriverState {
  // Environment, as read at start-up (a trailing "/" removed from the homes).
  std::optional<std::string> qhome460;
  std::optional<std::string> qhome;
  std::optional<std::string> tmp;
  std::optional<std::string> optionFile; // named by VEXDRV
  std::string configDirectory;
  std::array<std::string, kToolCount> toolDirectories;
  std::string firstTemporary;  // "TE": reserved, unused by the phases
  std::string secondTemporary; // "TE": vexmac output
  std::string thirdTemporary;  // "TF": vexppr output

  // Option parsing.
  std::bitset<kOptionBits> options;
  std::array<std::vector<std::string>, kToolCount> toolArguments;
  bool warningsSuppressed = false;
  bool debugWordSentForGm = false;
  std::optional<std::string> outputName;    // -o
  std::optional<std::string> errorFileName; // -e, created once the names are checked
  std::optional<std::string> listFileName;  // -lf
  bool macListRequested = false;
  bool asmListRequested = false;
  bool mapRequested = false;
  std::optional<std::string> includeDirectory; // -YI
  std::optional<std::string> libraryDirectoryL;
  std::optional<std::string> libraryDirectoryU;

  // Inputs.
  std::vector<SourceFile> sources;
  std::vector<std::string> linkInputs; // empty slots wait for a source's object
  std::size_t objectCount = 0;
  std::optional<std::string> firstInput; // names the default link outputs
  std::vector<std::string> commandFiles; // read with -f

  bool has(OptionId id) const { return options.test(static_cast<std::size_t>(id)); }
};

extern DriverState gDriver;

/// Appends a word to a tool's argument list.
inline void addToolWord(Tool tool, std::string word) {
  gDriver.toolArguments[tool].push_back(std::move(word));
}

// Start-up (startup.cpp).
void readEnvironment();
void printBanner();
[[noreturn]] void printUsage();
void findToolDirectories();
void createTemporaryFiles();

// Option parsing (options.cpp).
void parseOptions(const std::vector<std::string> &commandLine);

// Phase planning and the per-file loop (phases.cpp); returns the exit status.
int runPhases();

} // namespace vexdrv
