// Phase planning and the per-file loop.
//
// Each source file runs through the phases from the one its class starts at:
// a macro source through vexmac, vexppr and vexasm; a preprocessed source
// from vexppr; an assembler source at vexasm. Each phase reads the previous
// one's output, which is a temporary file unless an option asks to keep it.
// After the loop the objects are linked by vexlnk. For example
//   vexdrv a.mac b.rel -> vexmac a.mac > TE, vexppr TE > TF, vexasm TF > a.rel,
//                          vexlnk a.rel b.rel > a.abs
// A failing vexmac or vexppr ends the loop; a failing vexasm only prevents
// the link step.
#include "driver.h"
#include "inputs.h"
#include "message.h"
#include "toolrun.h"

#include <iostream>

namespace vexdrv {
namespace {

bool hasDebugOption() {
  const DriverState &d = gDriver;
  return d.has(OptionId::ga) || d.has(OptionId::gm) || d.has(OptionId::g);
}

// The link step runs unless a run stops before it: c and Xt stop after
// assembly, S after preprocessing. With S the -o name is the preprocessed
// source, so a link of the object inputs would overwrite it.
bool linkEnabled() {
  const DriverState &d = gDriver;
  return !d.has(OptionId::c) && !d.has(OptionId::Xt) && !d.has(OptionId::S);
}

bool oneSource() { return gDriver.sources.size() == 1; }

// The -o name against the last phase: its class must fit that phase's output.
void checkOutputName() {
  const DriverState &d = gDriver;
  bool stopsEarly = d.has(OptionId::c) || d.has(OptionId::S) || d.has(OptionId::Xt);
  if (d.sources.size() > 1 && stopsEarly) {
    if (d.outputName)
      fatal(MessageId::Fatal109, "o");
    if (d.listFileName)
      fatal(MessageId::Fatal109, "lf");
  }
  InputClass k = d.outputName ? classifyOutput(*d.outputName) : Unclassified;
  auto fitsOrWarn = [&](bool fits) {
    if (d.outputName && !fits)
      warning(MessageId::Warning520, *d.outputName);
  };
  if (d.has(OptionId::S)) {
    fitsOrWarn(!oneSource() || k == Unclassified || k == AssemblerSource);
  } else if (d.has(OptionId::c)) {
    fitsOrWarn(!oneSource() || k == Unclassified || k == Object);
  } else if (d.has(OptionId::Xt)) {
    // vexasm writes no output of its own name.
  } else if (d.has(OptionId::r)) {
    if (!d.outputName)
      fatal(MessageId::Fatal115);
    fitsOrWarn(k == Unclassified || k == Object);
  } else {
    fitsOrWarn(k == Unclassified || k == Absolute);
  }
}

// Directories set with -Y, and the current directory searched last.
void addSearchDirectories() {
  const DriverState &d = gDriver;
  if (d.includeDirectory) {
    for (Tool tool : {Ppr, Mac, Asm}) {
      addToolWord(tool, "-I");
      addToolWord(tool, *d.includeDirectory);
    }
  }
  if (linkEnabled()) {
    for (const std::optional<std::string> &directory : {d.libraryDirectoryL, d.libraryDirectoryU})
      if (directory) {
        addToolWord(Lnk, "-L");
        addToolWord(Lnk, *directory);
      }
  }
  for (Tool tool : {Ppr, Asm}) {
    addToolWord(tool, "-I");
    addToolWord(tool, ".");
  }
}

std::string versionWord() { return gDriver.has(OptionId::V) ? "-V" : "-$"; }

std::string macOutput(const std::string &base) {
  const DriverState &d = gDriver;
  bool keep = d.has(OptionId::Mk);
  if (keep && d.has(OptionId::S) && oneSource() && d.outputName)
    return *d.outputName;
  if (keep && (d.has(OptionId::S) || hasDebugOption()))
    return base + ".asm";
  return d.secondTemporary;
}

std::string pprOutput(const std::string &base) {
  const DriverState &d = gDriver;
  if (d.has(OptionId::S) && oneSource() && d.outputName)
    return *d.outputName;
  if (d.has(OptionId::S) || hasDebugOption() || d.has(OptionId::XF))
    return base + ".asm";
  return d.thirdTemporary;
}

// The list file vexasm writes, when one is wanted. The -lf name is the list
// of the last phase, so vexasm takes it only when there is no link step
// (with linking it names the link map).
std::optional<std::string> asmList(const std::string &base) {
  const DriverState &d = gDriver;
  if (d.listFileName && !linkEnabled())
    return *d.listFileName;
  if (d.asmListRequested)
    return base + ".lst";
  return std::nullopt;
}

int runMac(const SourceFile &source, const std::string &base, const std::string &output) {
  const DriverState &d = gDriver;
  std::vector<std::string> words;
  if (d.has(OptionId::S) && d.listFileName)
    words = {"-lf", *d.listFileName};
  else if (d.macListRequested)
    words = {"-lf", base + ".med"};
  for (const std::string &word :
       {versionWord(), std::string("-GN"), source.name, std::string("-o"), output, source.name})
    words.push_back(word);
  return runTool(Mac, words);
}

int runPpr(const std::string &name, const std::string &input, const std::string &output) {
  return runTool(Ppr, {versionWord(), "-GN", name, "-o", output, input});
}

int runAsm(const std::string &name, const std::string &base, const std::string &input,
           const std::string &output) {
  std::vector<std::string> words;
  if (std::optional<std::string> list = asmList(base))
    words = {"-lf", *list};
  words.insert(words.end(), {versionWord(), "-GN", name});
  if (!gDriver.has(OptionId::Xt))
    words.insert(words.end(), {"-o", output});
  words.push_back(input);
  return runTool(Asm, words);
}

enum class SourceResult { Done, AssemblyFailed, StopLoop };

// Runs the phases of one source file.
SourceResult processSource(const SourceFile &source) {
  DriverState &d = gDriver;
  for (const std::optional<std::string> &name : {d.outputName, d.listFileName})
    if (name && *name == source.name)
      fatal(MessageId::Fatal103, *name);
  if (d.sources.size() > 1 && !d.has(OptionId::Dollar))
    std::cout << source.name << ":\n";
  std::string base = baseName(source.name);
  bool startsAtMac = source.inputClass == MacroSource && !d.has(OptionId::Mi);
  bool startsAtPpr = source.inputClass == PreprocessedSource ||
                     (source.inputClass == MacroSource && d.has(OptionId::Mi));
  std::string input = source.name;
  // Phases fed by vexmac name the source by its base name.
  std::string name = source.name;
  if (startsAtMac) {
    std::string output = macOutput(base);
    if (runMac(source, base, output) != 0)
      return SourceResult::StopLoop;
    input = output;
    name = base;
  }
  if ((startsAtMac || startsAtPpr) && !d.has(OptionId::Mk)) {
    std::string output = pprOutput(base);
    if (runPpr(name, input, output) != 0)
      return SourceResult::StopLoop;
    input = output;
  }
  if (!d.has(OptionId::S)) {
    bool named = (d.has(OptionId::c) || d.has(OptionId::Xt)) && d.outputName;
    std::string output = named ? *d.outputName : base + ".rel";
    if (runAsm(name, base, input, output) != 0)
      return SourceResult::AssemblyFailed;
    if (linkEnabled()) {
      d.linkInputs[source.linkSlot] = output;
      ++d.objectCount;
    }
  }
  return SourceResult::Done;
}

// Links the objects; returns vexlnk's result.
int linkStep() {
  DriverState &d = gDriver;
  std::string base = baseName(*d.firstInput);
  std::string output = d.outputName.value_or(base + (d.has(OptionId::GF) ? ".abf" : ".abs"));
  std::optional<std::string> map = d.listFileName;
  if (!map && d.mapRequested)
    map = base + ".map";
  // The linker must not overwrite one of its inputs, whether its files were
  // named with -o and -lf or have their default names.
  for (const std::string &input : d.linkInputs)
    if (input == output || input == map)
      fatal(MessageId::Fatal103, input);
  if (d.sources.size() > 1 && !d.has(OptionId::Dollar))
    std::cout << "link:\n";
  std::vector<std::string> words;
  if (map)
    words = {"-lf", *map};
  words.insert(words.end(), {versionWord(), "-o", output});
  std::vector<std::string> inputs;
  for (const std::string &input : d.linkInputs)
    if (!input.empty())
      inputs.push_back(input);
  return runTool(Lnk, words, inputs);
}

} // namespace

int runPhases() {
  checkOutputName();
  addSearchDirectories();
  bool failed = false;
  for (const SourceFile &source : gDriver.sources) {
    SourceResult result = processSource(source);
    failed = failed || result != SourceResult::Done;
    if (result == SourceResult::StopLoop)
      break;
  }
  if (!failed && gDriver.objectCount > 0 && linkEnabled())
    failed = linkStep() != 0;
  return failed ? 1 : 0;
}

} // namespace vexdrv
