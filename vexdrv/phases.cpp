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
// the link step. Before the first tool starts, every name a phase will write
// is checked as a file against the files the run reads and against the files
// that earlier sources keep (fatal 103), and only then is the error file
// made.
#include "driver.h"
#include "inputs.h"
#include "message.h"
#include "platform.h"
#include "toolrun.h"

#include <fstream>
#include <iostream>
#include <map>
#include <optional>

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

// What the phases of one source file read and write, decided before any
// tool runs so that every name can be checked first.
struct SourcePlan {
  std::string base;
  std::string name; // the name vexppr and vexasm are given
  bool runsMac = false;
  bool runsPpr = false;
  bool runsAsm = false;
  std::string macOutput;
  std::optional<std::string> macList;
  std::string pprInput;
  std::string pprOutput;
  std::string asmInput;
  std::string asmOutput;
  std::optional<std::string> asmList;
};

SourcePlan planSource(const SourceFile &source) {
  const DriverState &d = gDriver;
  SourcePlan plan;
  plan.base = baseName(source.name);
  bool startsAtMac = source.inputClass == MacroSource && !d.has(OptionId::Mi);
  bool startsAtPpr = source.inputClass == PreprocessedSource ||
                     (source.inputClass == MacroSource && d.has(OptionId::Mi));
  std::string input = source.name;
  // Phases fed by vexmac name the source by its base name.
  plan.name = source.name;
  if (startsAtMac) {
    plan.runsMac = true;
    plan.macOutput = macOutput(plan.base);
    if (d.has(OptionId::S) && d.listFileName)
      plan.macList = *d.listFileName;
    else if (d.macListRequested)
      plan.macList = plan.base + ".med";
    input = plan.macOutput;
    plan.name = plan.base;
  }
  if ((startsAtMac || startsAtPpr) && !d.has(OptionId::Mk)) {
    plan.runsPpr = true;
    plan.pprInput = input;
    plan.pprOutput = pprOutput(plan.base);
    input = plan.pprOutput;
  }
  if (!d.has(OptionId::S)) {
    plan.runsAsm = true;
    plan.asmInput = input;
    bool named = (d.has(OptionId::c) || d.has(OptionId::Xt)) && d.outputName;
    plan.asmOutput = named ? *d.outputName : plan.base + ".rel";
    plan.asmList = asmList(plan.base);
  }
  return plan;
}

// The outputs of the link step.
struct LinkPlan {
  std::string output;
  std::optional<std::string> map;
};

LinkPlan planLink() {
  const DriverState &d = gDriver;
  std::string base = baseName(*d.firstInput);
  LinkPlan plan;
  plan.output = d.outputName.value_or(base + (d.has(OptionId::GF) ? ".abf" : ".abs"));
  plan.map = d.listFileName;
  if (!plan.map && d.mapRequested)
    plan.map = base + ".map";
  return plan;
}

// Files by identity (fileIdentity), each with the name it was given.
using FileSet = std::map<std::string, std::string>;

void addFile(FileSet &files, const std::string &name) { files.emplace(fileIdentity(name), name); }

// Fatal 103, naming the file that would be lost, when the output is the same
// file as one of the files given.
void refuseOverwrite(const FileSet &files, const std::optional<std::string> &output) {
  if (!output)
    return;
  auto found = files.find(fileIdentity(*output));
  if (found != files.end())
    fatal(MessageId::Fatal103, found->second);
}

// A phase's output may not be the file that the phase reads.
void refuseOverwrite(const std::string &input, const std::optional<std::string> &output) {
  if (output && fileIdentity(*output) == fileIdentity(input))
    fatal(MessageId::Fatal103, input);
}

// Every name a tool will write, checked as a file against every file the run
// reads, before anything is started or created. Names are compared as files:
// "./keep.asm" is keep.asm, and so is a link to it. The outputs that a
// phase makes for the next one are checked against that phase too, and
// the link step against the objects it will link. An existing file that is
// simply the planned output of a phase (a.asm of "-g a.mac" from an earlier
// run) is not protected: replacing it is the phase's job.
void checkOutputsAgainstInputs() {
  const DriverState &d = gDriver;
  FileSet inputs;
  for (const SourceFile &source : d.sources)
    addFile(inputs, source.name);
  for (const std::string &input : d.linkInputs)
    if (!input.empty())
      addFile(inputs, input);
  for (const std::string &file : d.commandFiles)
    addFile(inputs, file);
  if (d.optionFile)
    addFile(inputs, *d.optionFile);
  for (const std::optional<std::string> &output : {d.outputName, d.listFileName, d.errorFileName})
    refuseOverwrite(inputs, output);

  bool links = linkEnabled();
  FileSet linkInputs;
  // The files that the phases of earlier sources keep: two sources of one
  // base name in different folders (d1/x.mac d2/x.mac) would both write
  // x.rel, and the second would replace the first. The temporary files are
  // reused by every source on purpose and are not kept.
  FileSet kept;
  for (const SourceFile &source : d.sources) {
    SourcePlan plan = planSource(source);
    std::vector<std::string> keeps;
    auto keep = [&](const std::optional<std::string> &name) {
      if (name && *name != d.secondTemporary && *name != d.thirdTemporary)
        keeps.push_back(*name);
    };
    if (plan.runsMac) {
      keep(plan.macOutput);
      keep(plan.macList);
    }
    if (plan.runsPpr)
      keep(plan.pprOutput);
    if (plan.runsAsm && !d.has(OptionId::Xt))
      keep(plan.asmOutput);
    if (plan.runsAsm)
      keep(plan.asmList);
    if (plan.runsMac) {
      refuseOverwrite(inputs, plan.macOutput);
      refuseOverwrite(inputs, plan.macList);
    }
    if (plan.runsPpr)
      refuseOverwrite(inputs, plan.pprOutput);
    if (plan.runsAsm) {
      std::optional<std::string> output;
      if (!d.has(OptionId::Xt))
        output = plan.asmOutput;
      for (const std::optional<std::string> &name : {output, plan.asmList}) {
        refuseOverwrite(inputs, name);
        refuseOverwrite(plan.asmInput, name);
      }
      if (links)
        addFile(linkInputs, plan.asmOutput);
    }
    for (const std::string &name : keeps)
      refuseOverwrite(kept, name);
    for (const std::string &name : keeps)
      addFile(kept, name);
  }
  if (!links || (d.objectCount == 0 && d.sources.empty()))
    return;
  for (const std::string &input : d.linkInputs)
    if (!input.empty())
      addFile(linkInputs, input);
  LinkPlan plan = planLink();
  refuseOverwrite(linkInputs, plan.output);
  refuseOverwrite(linkInputs, plan.map);
}

// The error file is made empty once the names are checked; the tools add
// their messages to it.
void createErrorFile() {
  const DriverState &d = gDriver;
  if (!d.errorFileName)
    return;
  std::ofstream file(*d.errorFileName, std::ios::binary | std::ios::trunc);
  if (!file)
    fatal(MessageId::Fatal020, *d.errorFileName);
}

int runMac(const SourceFile &source, const SourcePlan &plan) {
  std::vector<std::string> words;
  if (plan.macList)
    words = {"-lf", *plan.macList};
  for (const std::string &word : {versionWord(), std::string("-GN"), source.name, std::string("-o"),
                                  plan.macOutput, source.name})
    words.push_back(word);
  return runTool(Mac, words);
}

int runPpr(const SourcePlan &plan) {
  return runTool(Ppr, {versionWord(), "-GN", plan.name, "-o", plan.pprOutput, plan.pprInput});
}

int runAsm(const SourcePlan &plan) {
  std::vector<std::string> words;
  if (plan.asmList)
    words = {"-lf", *plan.asmList};
  words.insert(words.end(), {versionWord(), "-GN", plan.name});
  if (!gDriver.has(OptionId::Xt))
    words.insert(words.end(), {"-o", plan.asmOutput});
  words.push_back(plan.asmInput);
  return runTool(Asm, words);
}

enum class SourceResult { Done, AssemblyFailed, StopLoop };

// Runs the phases of one source file.
SourceResult processSource(const SourceFile &source) {
  DriverState &d = gDriver;
  if (d.sources.size() > 1 && !d.has(OptionId::Dollar))
    std::cout << source.name << ":\n";
  SourcePlan plan = planSource(source);
  if (plan.runsMac && runMac(source, plan) != 0)
    return SourceResult::StopLoop;
  if (plan.runsPpr && runPpr(plan) != 0)
    return SourceResult::StopLoop;
  if (plan.runsAsm) {
    if (runAsm(plan) != 0)
      return SourceResult::AssemblyFailed;
    if (linkEnabled()) {
      d.linkInputs[source.linkSlot] = plan.asmOutput;
      ++d.objectCount;
    }
  }
  return SourceResult::Done;
}

// Links the objects; returns vexlnk's result.
int linkStep() {
  const DriverState &d = gDriver;
  LinkPlan plan = planLink();
  if (d.sources.size() > 1 && !d.has(OptionId::Dollar))
    std::cout << "link:\n";
  std::vector<std::string> words;
  if (plan.map)
    words = {"-lf", *plan.map};
  words.insert(words.end(), {versionWord(), "-o", plan.output});
  std::vector<std::string> inputs;
  for (const std::string &input : d.linkInputs)
    if (!input.empty())
      inputs.push_back(input);
  return runTool(Lnk, words, inputs);
}

} // namespace

int runPhases() {
  checkOutputName();
  checkOutputsAgainstInputs();
  createErrorFile();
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
