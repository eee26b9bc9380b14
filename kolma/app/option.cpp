#include "app/option.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/error.h"
#include "base/files_read.h"
#include "base/platform.h"
#include "base/reproducible.h"
#include "text/token.h"

namespace kolma {

namespace {

// An option file holds words for a command line; more than this many bytes
// is refused with Fatal 009 rather than read without bound.
constexpr size_t kMaxOptionFileBytes = size_t{1} << 20;

// Option files may name option files; more than this many open at once is
// Fatal 022, so that a long chain of files ends in a message rather than
// in a stack overflow.
constexpr int32_t kMaxOptionFileDepth = 32;

constexpr OptionSpec kShortOptions[] = {
    {OptNoBanner, "-$", false, "-$", "Suppress banner message."},
    {OptDefine, "-D", true, "-D<symbol>=<text>",
     "Predefine name as a macro.\nThe effect is same as #define."},
    {OptErrorFile, "-e", true, "-e <file>", "Create error message file."},
    {OptOptionFile, "-f", true, "-f <file>", "Read specified option file."},
    {OptFpu, "-FPU", false, "-FPU", "Define __FPU__ (CPU option)."},
    {OptMessageName, "-GN", true, "-GN <name>", "Show this file name in every message position."},
    {OptDebug, "-g", false, "-g", "Process debugging information."},
    {OptIncludePath, "-I", true, "-I <path>", "Specify the search path of include file."},
    {OptSjis, "-J", false, "-J", "Enables SJIS character."},
    {OptList, "-l", false, "-l", "Output the list file."},
    {OptListName, "-mf", true, "-mf <file>", "Specify the list file name."},
    {OptSimpleHistory, "-ms", false, "-ms", "Specify the expanding history to simple."},
    {OptPageLines, "-mp", true, "-mp <pnum>", "Specify the page line number of list file."},
    {OptPageWidth, "-mw", true, "-mw <wnum>", "Specify the page width of list file."},
    {OptOutput, "-o", true, "-o <file>", "Specify the output file name."},
    {OptBigEndian, "-Rbe", false, "-Rbe", "Big-endian RISC CPU: define __BigEndian__."},
    {OptLittleEndian, "-Rle", false, "-Rle", "Little-endian RISC CPU: define __LittleEndian__."},
    {OptSymbol, "-s", true, "-s<symbol>=<value>",
     "Specify the variable name and the value.\nThe effect is same as ?set."},
    {OptCpu, "-T", true, "-T <cpu>",
     "Specify CPU type.\n<cpu> = 6SP, 6S, 16A, 460, 350, 350C, 350X"},
    {OptUndefine, "-U", true, "-U <symbol>",
     "Cancel any previous definition of name.\nThe effect is same as #undef."},
    {OptVersion, "-V", false, "-V", "Show version number."},
};

constexpr OptionSpec kLongOptions[] = {
    {OptBaseNumber, "--base-number", true, "--base-number=<base>", "Specify base number."},
    {OptCpuLong, "--cpu", true, "--cpu=<cpu>", "Same as -T."},
    {OptDisableMacroExpand, "--disable-macro-expand", false, "--disable-macro-expand",
     "Suppresses expanding macro call."},
    {OptDisablePreprocess, "--disable-preprocess", false, "--disable-preprocess",
     "Suppresses preprocessing."},
    {OptEnableMultibyte, "--enable-multibyte", true, "--enable-multibyte=<code>",
     "Character code of the source: euc, sjis or utf8."},
    {OptInclude, "--include", true, "--include=<file>",
     "Specify the include file name.\nThe effect is same as #include."},
    {OptListLong, "--list", false, "--list", "Same as -l."},
    {OptListFileName, "--list-file-name", true, "--list-file-name=<file>", "Same as -mf."},
    {OptListSimpleHistory, "--list-simple-history", false, "--list-simple-history", "Same as -ms."},
    {OptListPageLine, "--list-page-line", true, "--list-page-line=<pnum>", "Same as -mp."},
    {OptListPageWidth, "--list-page-width", true, "--list-page-width=<wnum>", "Same as -mw."},
    {OptNewRegnameNotation, "--new-regname-notation", false, "--new-regname-notation",
     "RISC CPUs: use the alternative register names."},
    {OptSymbolLong, "--symbol", true, "--symbol=<symbol>=<value>", "Same as -s."},
    {OptNoIdentifierLimit, "--no-identifier-limit", false, "--no-identifier-limit",
     "Do not cut identifiers to 1,024 characters."},
    {OptHelp, "--help", false, "--help", "Show the options and exit."},
    {OptVersionLong, "--version", false, "--version", "Show the banner and exit."},
    {OptDiagnosticsFormat, "--diagnostics-format", true, "--diagnostics-format=gnu|sarif",
     "Print messages on standard error as file:line: kind: text, or as a SARIF log."},
    {OptFilePrefixMap, "--file-prefix-map", true, "--file-prefix-map=<old>=<new>",
     "Write paths that start with <old> with <new> instead."},
    {OptDependencies, "--dependencies", true, "--dependencies=<file>",
     "Write a make rule naming the source and its includes."},
    {OptDependencyTarget, "--dependency-target", true, "--dependency-target=<name>",
     "A target of that rule (repeatable; default: the output file)."},
    {OptDiagnosticsColour, "--diagnostics-color", true, "--diagnostics-color=<when>",
     "Colour the gnu form: auto, always or never."},
    {OptLimitIterations, "--limit-iterations", true, "--limit-iterations=<n>",
     "Most loop iterations in a run (default 100000000)."},
    {OptLimitLines, "--limit-lines", true, "--limit-lines=<n>",
     "Most lines made by loops and macro calls in a run (default 10000000)."},
    {OptCppDialect, "--cpp-dialect", false, "--cpp-dialect",
     "Read C-preprocessor headers: defined, variadic macros,\n__LINE__, #include_next, #warning, "
     "#pragma once."},
};
static_assert(kDefaultIterationLimit == 100'000'000 && kDefaultProducedLineLimit == 10'000'000,
              "the --help texts above name the defaults");

struct NamedCode {
  std::string_view name;
  int32_t code;
};

constexpr NamedCode kCpus[] = {{"6SP", 0}, {"6S", 1},   {"16A", 2}, {"460", 3},
                               {"350", 4}, {"350C", 5}, {"350X", 6}};
constexpr NamedCode kBases[] = {{"8", BaseOctal},        {"oct", BaseOctal},
                                {"10", BaseDecimal},     {"dec", BaseDecimal},
                                {"16", BaseHexadecimal}, {"hex", BaseHexadecimal}};
constexpr NamedCode kCharacterCodes[] = {{"euc", CodeEuc}, {"sjis", CodeSjis}, {"utf8", CodeUtf8}};

// Pairs of options of which only the first given is kept.
constexpr std::pair<int32_t, int32_t> kConflicts[] = {
    {OptSjis, OptEnableMultibyte},      {OptList, OptListLong},
    {OptListName, OptListFileName},     {OptSimpleHistory, OptListSimpleHistory},
    {OptPageLines, OptListPageLine},    {OptPageWidth, OptListPageWidth},
    {OptBigEndian, OptLittleEndian},    {OptCpu, OptCpuLong},
    {OptDisablePreprocess, OptDefine},  {OptDisablePreprocess, OptUndefine},
    {OptDisablePreprocess, OptInclude},
};

constexpr int32_t kRepeatable[] = {OptDefine,        OptOptionFile,      OptFpu,
                                   OptIncludePath,   OptSymbol,          OptUndefine,
                                   OptInclude,       OptSymbolLong,      OptNoIdentifierLimit,
                                   OptFilePrefixMap, OptDependencyTarget};

constexpr int32_t kListSubOptions[] = {OptListName,     OptSimpleHistory, OptPageLines,
                                       OptPageWidth,    OptListFileName,  OptListSimpleHistory,
                                       OptListPageLine, OptListPageWidth};

// Options whose value names a file and must not be empty.
constexpr int32_t kFileNameOptions[] = {OptErrorFile,       OptOptionFile,   OptListName,
                                        OptOutput,          OptListFileName, OptDependencies,
                                        OptDependencyTarget};

// Options whose value becomes a line of the option prologue: a line end in
// the value would start a line of its own ahead of the source.
constexpr int32_t kPrologueOptions[] = {OptDefine, OptSymbol, OptSymbolLong, OptUndefine,
                                        OptInclude};

template <typename Range> bool contains(const Range &range, int32_t id) {
  return std::find(std::begin(range), std::end(range), id) != std::end(range);
}

std::optional<int32_t> lookUp(std::span<const NamedCode> table, std::string_view name) {
  for (const NamedCode &row : table)
    if (row.name == name)
      return row.code;
  return std::nullopt;
}

// Fatal 001, with the option the word may have meant as a note.
[[noreturn]] void raiseInvalidOption(const std::string &word) {
  Message *message = makeFatal(MessageId::InvalidOption, word);
  const std::string_view nearest = nearestOptionName(word);
  if (!nearest.empty())
    message->addNote({std::nullopt, "did you mean '" + std::string(nearest) + "'?"});
  raise(message);
}

size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string_view optionName(int32_t id) {
  for (std::span<const OptionSpec> table : {shortOptionTable(), longOptionTable()})
    for (const OptionSpec &spec : table)
      if (spec.id == id)
        return spec.name;
  return {};
}

// A long option's value loses enclosing double quotes (two characters at
// least) or single quotes; a lone single quote leaves nothing.
std::string unquote(std::string value) {
  const bool doubleQuoted = value.size() > 1 && value.front() == '"' && value.back() == '"';
  const bool singleQuoted = !value.empty() && value.front() == '\'' && value.back() == '\'';
  if (!doubleQuoted && !singleQuoted)
    return value;
  return value.size() < 2 ? std::string() : value.substr(1, value.size() - 2);
}

bool isIdentifier(std::string_view name) {
  if (name.empty() || !isIdentifierStart(static_cast<unsigned char>(name.front())))
    return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isIdentifierStart(byte) || isDigitChar(byte);
  });
}

// The value of -D, -s and --symbol: a name, optionally "=" and a text.
struct SymbolArgument {
  std::string name;
  std::string text;
  bool hasEquals;
};

SymbolArgument symbolArgument(std::string_view option, const std::string &value) {
  const size_t equals = value.find('=');
  SymbolArgument argument{value.substr(0, equals),
                          equals == std::string::npos ? std::string() : value.substr(equals + 1),
                          equals != std::string::npos};
  if (!isIdentifier(argument.name))
    raiseFatal(MessageId::OptionSymbolMissing, std::string(option));
  return argument;
}

std::string defineLine(std::string_view option, const std::string &value) {
  const SymbolArgument argument = symbolArgument(option, value);
  return "#define " + argument.name + (argument.hasEquals ? " " + argument.text : " 1");
}

std::string variableLine(std::string_view option, const std::string &value) {
  const SymbolArgument argument = symbolArgument(option, value);
  return "?variable " + argument.name + ", " + (argument.text.empty() ? "0x1" : argument.text);
}

// A work limit: decimal digits only, 1 to 10^18.
int64_t workLimit(std::string_view option, const std::string &value) {
  constexpr int64_t kMost = 1'000'000'000'000'000'000;
  int64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9' || number > kMost / 10)
      raiseFatal(MessageId::InvalidOptionValue, std::string(option));
    number = number * 10 + (c - '0');
  }
  if (value.empty() || number < 1 || number > kMost)
    raiseFatal(MessageId::InvalidOptionValue, std::string(option));
  return number;
}

// A list page size: a number whose low 32 bits lie in 1 to 65,535.
int32_t pageSize(std::string_view option, const std::string &value) {
  int64_t number = 0;
  try {
    number = parseNumber(value, nullptr);
  } catch (const RaisedMessage &raised) {
    const MessageKind kind = raised.message->kind();
    if (kind == MessageKind::Fatal || kind == MessageKind::Internal)
      throw;
    raiseFatal(MessageId::InvalidOptionValue, std::string(option));
  }
  const auto low = static_cast<int32_t>(static_cast<uint32_t>(number));
  if (low < 1 || low > 65535)
    raiseFatal(MessageId::InvalidOptionValue, std::string(option));
  return low;
}

void checkFileNameLength(std::string_view option, const std::string &value) {
  if (value.size() > kMaxFileNameLength)
    raiseFatal(MessageId::FileNameTooLong, std::string(option));
}

// The file-name check: the option file names, then the source, output, list,
// error and dependency names, compared pairwise; the first pair that names
// the same file raises Fatal 010. Names are compared as files (fileKey):
// "x.asm", "./x.asm", "sub/../x.asm" and a link to it are one file whether
// or not it exists yet. The option file names seen by an earlier check are
// kept in a map, so that every check costs work in proportion to the names
// added since.
class FileNameCheck {
public:
  struct Name {
    const std::string *name;
    FileRole role;
  };

  void check(const std::vector<std::string> &optionFiles, std::initializer_list<Name> others) {
    std::vector<Name> fresh;
    for (size_t i = checked_; i < optionFiles.size(); ++i)
      fresh.push_back({&optionFiles[i], FileRole::File});
    for (const Name &name : others)
      if (!name.name->empty())
        fresh.push_back(name);

    // For every fresh name, the earliest name before it that is the same;
    // the first pair in (first, second) order wins.
    std::unordered_map<std::string, size_t> firstFresh;
    std::optional<std::pair<size_t, size_t>> found;
    const std::string *foundName = nullptr;
    for (size_t i = 0; i < fresh.size(); ++i) {
      const size_t index = checked_ + i;
      std::string key = fileKey(*fresh[i].name, fresh[i].role);
      std::optional<size_t> earlier;
      if (auto known = known_.find(key); known != known_.end())
        earlier = known->second;
      else if (auto seen = firstFresh.find(key); seen != firstFresh.end())
        earlier = seen->second;
      else
        firstFresh.emplace(std::move(key), index);
      if (earlier && (!found || std::pair(*earlier, index) < *found)) {
        found = std::pair(*earlier, index);
        foundName = fresh[i].name;
      }
    }
    if (found)
      raiseFatal(MessageId::SameFileNameTwice, *foundName);

    for (; checked_ < optionFiles.size(); ++checked_)
      known_.emplace(fileKey(optionFiles[checked_], FileRole::File), checked_);
  }

private:
  std::unordered_map<std::string, size_t> known_;
  size_t checked_ = 0;
};

std::unique_ptr<Options> optionsInstance;

} // namespace

// Turns words into option values: the word loop, matching against the two
// tables, the acceptance checks and the stored values. One parser serves a
// whole command line, option files included.
class OptionParser {
public:
  explicit OptionParser(Options &options) : options_(options) {}

  void parseWords(const std::vector<std::string> &words);
  // Derives the output and list names and checks the names.
  void finish();

private:
  void parseLong(const std::string &word);
  // Returns the index of the last word used.
  size_t parseShort(const std::vector<std::string> &words, size_t at);
  size_t separateValue(const std::vector<std::string> &words, size_t at, std::string_view option);

  void apply(int32_t id, std::string_view option, const std::string &value);
  void checkAcceptance(int32_t id, std::string_view option) const;
  void store(int32_t id, std::string_view option, const std::string &value);
  void setCpu(const std::string &value);
  void readOptionFile(const std::string &name);
  void checkFileNames();

  Options &options_;
  FileNameCheck fileNames_;
  // The option files being read at the moment.
  int32_t optionFileDepth_ = 0;
};

void OptionParser::parseWords(const std::vector<std::string> &words) {
  for (size_t at = 0; at < words.size(); ++at) {
    const std::string &word = words[at];
    options_.appendRuntimeText(word);
    if (word == "--") {
      if (++at == words.size())
        raiseFatal(MessageId::SourceFileMissing);
      options_.appendRuntimeText(words[at]);
      apply(OptSource, {}, words[at]);
    } else if (word.starts_with("--")) {
      parseLong(word);
    } else if (word.starts_with("-") && word != "-") {
      at = parseShort(words, at);
    } else {
      apply(OptSource, {}, word);
    }
  }
}

void OptionParser::parseLong(const std::string &word) {
  for (const OptionSpec &spec : longOptionTable()) {
    const size_t length = spec.name.size();
    if (spec.takesArgument && word.size() > length && word.starts_with(spec.name) &&
        word[length] == '=') {
      const std::string value = unquote(word.substr(length + 1));
      if (value.empty() && (spec.id == OptDependencies || spec.id == OptDependencyTarget))
        raiseFatal(MessageId::OptionFileNameMissing, std::string(spec.name));
      if (value.empty())
        raiseFatal(MessageId::OptionParameterMissing, std::string(spec.name));
      apply(spec.id, spec.name, value);
      return;
    }
    if (!spec.takesArgument && word == spec.name) {
      apply(spec.id, spec.name, {});
      return;
    }
  }
  raiseInvalidOption(word);
}

size_t OptionParser::parseShort(const std::vector<std::string> &words, size_t at) {
  const std::string &word = words[at];
  for (const OptionSpec &spec : shortOptionTable()) {
    if (spec.takesArgument && word == spec.name) {
      const size_t valueAt = separateValue(words, at, spec.name);
      apply(spec.id, spec.name, words[valueAt]);
      return valueAt;
    }
    if (spec.takesArgument && word.starts_with(spec.name)) {
      apply(spec.id, spec.name, word.substr(spec.name.size()));
      return at;
    }
    if (!spec.takesArgument && word == spec.name) {
      apply(spec.id, spec.name, {});
      return at;
    }
  }
  raiseInvalidOption(word);
}

// The value of a short option given as the next word; "--" before it lets
// the value start with "-". A lone "-" (a standard stream) is a value.
size_t OptionParser::separateValue(const std::vector<std::string> &words, size_t at,
                                   std::string_view option) {
  size_t next = at + 1;
  if (next == words.size())
    raiseFatal(MessageId::OptionParameterMissing, std::string(option));
  options_.appendRuntimeText(words[next]);
  if (words[next] == "--") {
    if (++next == words.size())
      raiseFatal(MessageId::OptionParameterMissing, std::string(option));
    options_.appendRuntimeText(words[next]);
  } else if (words[next].starts_with("-") && words[next] != "-") {
    raiseFatal(MessageId::OptionParameterMissing, std::string(option));
  }
  return next;
}

// Warnings and errors drop the option (recorded); fatal messages end the
// parse.
void OptionParser::apply(int32_t id, std::string_view option, const std::string &value) {
  try {
    checkAcceptance(id, option);
    if (id == OptSource && value.empty())
      raiseFatal(MessageId::SourceFileMissing);
    if (contains(kFileNameOptions, id) && value.empty())
      raiseFatal(MessageId::OptionFileNameMissing, std::string(option));
    store(id, option, value);
  } catch (const RaisedMessage &raised) {
    reportMessage(raised.message);
    return;
  }
  options_.given_.insert(id);
}

// Repetition, list sub-options given before any list option, conflicts.
void OptionParser::checkAcceptance(int32_t id, std::string_view option) const {
  if (id == OptSource && options_.isSet(OptSource))
    raiseFatal(MessageId::ExtraSourceFile);
  if (id != OptSource && !contains(kRepeatable, id) && options_.isSet(id))
    raiseWarning(MessageId::DuplicateOption, std::string(option));
  if (contains(kListSubOptions, id) && !options_.isSet(OptList) && !options_.isSet(OptListLong))
    raiseWarning(MessageId::IgnoredWithoutList, std::string(option));
  for (const auto &[first, second] : kConflicts) {
    const int32_t other = id == first ? second : id == second ? first : -1;
    if (other >= 0 && options_.isSet(other))
      raiseWarning(MessageId::ConflictingOptions, std::string(option),
                   std::string(optionName(other)));
  }
}

void OptionParser::store(int32_t id, std::string_view option, const std::string &value) {
  Options &o = options_;
  if (contains(kPrologueOptions, id) && value.find_first_of("\r\n") != std::string::npos)
    raiseFatal(MessageId::InvalidOptionValue, std::string(option));
  switch (id) {
  case OptSource:
    o.sourceFileName_ = value;
    break;
  case OptDefine:
    o.defineLines_.push_back(defineLine(option, value));
    break;
  case OptErrorFile:
    checkFileNameLength(option, value);
    o.errorFileName_ = value;
    break;
  case OptOptionFile:
    checkFileNameLength(option, value);
    readOptionFile(value);
    break;
  case OptMessageName:
    checkFileNameLength(option, value);
    messageManager().setMessageFileName(value);
    break;
  case OptIncludePath:
    if (value.size() > kMaxFileNameLength)
      raiseFatal(MessageId::PathNameTooLong, std::string(option));
    o.includePaths_.push_back(value);
    break;
  case OptSjis:
    o.characterCode_ = CodeSjis;
    break;
  case OptListName:
  case OptListFileName:
    checkFileNameLength(option, value);
    o.listFileName_ = value;
    break;
  case OptPageLines:
  case OptListPageLine:
    o.pageLines_ = pageSize(option, value);
    break;
  case OptPageWidth:
  case OptListPageWidth:
    o.pageWidth_ = pageSize(option, value);
    break;
  case OptOutput:
    o.outputFileName_ = value;
    break;
  case OptSymbol:
  case OptSymbolLong:
    o.variableLines_.push_back(variableLine(option, value));
    break;
  case OptCpu:
  case OptCpuLong:
    setCpu(value);
    break;
  case OptUndefine:
    o.undefineLines_.push_back("#undef " + value);
    break;
  case OptBaseNumber:
    if (const std::optional<int32_t> base = lookUp(kBases, value))
      o.baseCode_ = *base;
    else
      raiseFatal(MessageId::InvalidBase, value);
    break;
  case OptEnableMultibyte:
    if (const std::optional<int32_t> code = lookUp(kCharacterCodes, value))
      o.characterCode_ = *code;
    else
      raiseFatal(MessageId::InvalidCharacterCode, value);
    break;
  case OptInclude:
    o.includeLines_.push_back("#include \"" + value + "\"");
    break;
  case OptDiagnosticsFormat:
    if (value == "gnu")
      o.diagnosticsFormat_ = DiagnosticsFormat::Gnu;
    else if (value == "sarif")
      o.diagnosticsFormat_ = DiagnosticsFormat::Sarif;
    else
      raiseFatal(MessageId::InvalidOptionValue, std::string(option));
    break;
  case OptDiagnosticsColour:
    if (value == "auto")
      o.diagnosticsColour_ = ColourChoice::Auto;
    else if (value == "always")
      o.diagnosticsColour_ = ColourChoice::Always;
    else if (value == "never")
      o.diagnosticsColour_ = ColourChoice::Never;
    else
      raiseFatal(MessageId::InvalidOptionValue, std::string(option));
    break;
  case OptFilePrefixMap: {
    std::string from, to;
    if (!parseFilePrefixMapping(value, from, to))
      raiseFatal(MessageId::InvalidOptionValue, std::string(option));
    addFilePrefixMapping(std::move(from), std::move(to));
    break;
  }
  case OptDependencies:
    checkFileNameLength(option, value);
    o.dependencyFileName_ = value;
    break;
  case OptDependencyTarget:
    o.dependencyTargets_.push_back(value);
    break;
  case OptLimitIterations:
    o.iterationLimit_ = workLimit(option, value);
    break;
  case OptLimitLines:
    o.producedLineLimit_ = workLimit(option, value);
    break;
  default:
    break;
  }
}

void OptionParser::setCpu(const std::string &value) {
  const std::optional<int32_t> cpu = lookUp(kCpus, value);
  if (!cpu)
    raiseFatal(MessageId::InvalidCpu, value);
  options_.cpuId_ = *cpu;
  options_.cpuEnvironmentName_ = "QHOME" + value;
}

// The file's words run through the word loop; the runtime text shows them
// in parentheses after the -f word and the file name.
void OptionParser::readOptionFile(const std::string &name) {
  if (optionFileDepth_ >= kMaxOptionFileDepth)
    raiseFatal(MessageId::TooManyNestedOptionFiles);
  options_.optionFileNames_.push_back(name);
  checkFileNames();
  // A regular file or a pipe, read up to a bound: a device such as
  // /dev/zero would be read without end.
  if (!platform::isReadableRegularFileOrPipe(name))
    raiseFileFatal(MessageId::CannotOpenOptionFile, name, platform::readFailureReason(name));
  bool tooLarge = false;
  const std::optional<std::string> text =
      platform::readTextFile(name, kMaxOptionFileBytes, &tooLarge);
  if (tooLarge)
    raiseFatal(MessageId::CommandLineTooLong);
  if (!text)
    raiseFileFatal(MessageId::CannotOpenOptionFile, name, platform::readFailureReason(name));
  filesRead().addOptionFile(name);
  const std::string saved = std::exchange(options_.runtimeText_, std::string());
  ++optionFileDepth_;
  parseWords(splitOptionFileWords(*text));
  --optionFileDepth_;
  options_.runtimeText_ = saved + " (" + options_.runtimeText_ + ")";
}

void OptionParser::finish() {
  Options &o = options_;
  const bool list = o.isSet(OptList) || o.isSet(OptListLong);
  if (o.sourceIsStandardInput()) {
    // Standard input has no stem: the processed source goes to standard
    // output, and a list file needs a name.
    if (!o.isSet(OptOutput))
      o.outputFileName_ = "-";
    if (list && o.listFileName_.empty())
      raiseFatal(MessageId::OptionFileNameMissing, o.isSet(OptList) ? "-l" : "--list");
  } else if (o.isSet(OptSource)) {
    const FileNameParts parts = splitFileName(o.sourceFileName_);
    if (!o.isSet(OptOutput))
      o.outputFileName_ = parts.stem + (parts.extension == "asm" ? ".eas" : ".asm");
    if (list && o.listFileName_.empty())
      o.listFileName_ = parts.stem + ".med";
  }
  if (o.sourceFileName_.size() > kMaxFileNameLength)
    raiseFatal(MessageId::SourceFileNameTooLong);
  if (o.outputFileName_.size() > kMaxFileNameLength)
    raiseFatal(MessageId::OutputFileNameTooLong);
  checkFileNames();
}

void OptionParser::checkFileNames() {
  fileNames_.check(options_.optionFileNames_, {{&options_.sourceFileName_, FileRole::Source},
                                               {&options_.outputFileName_, FileRole::Output},
                                               {&options_.listFileName_, FileRole::Output},
                                               {&options_.errorFileName_, FileRole::Output},
                                               {&options_.dependencyFileName_, FileRole::Output}});
}

std::span<const OptionSpec> shortOptionTable() { return kShortOptions; }

std::string helpText() {
  constexpr size_t kSyntaxColumn = 32;
  // Built by appending: GCC 12 warns (-Warray-bounds) on string + "x".
  std::string text(kUsageLine);
  text += "\n\noptions:\n";
  for (std::span<const OptionSpec> table : {shortOptionTable(), longOptionTable()}) {
    for (const OptionSpec &spec : table) {
      std::string line = "  " + std::string(spec.syntax);
      line.resize(std::max(line.size() + 1, kSyntaxColumn), ' ');
      for (const char c : spec.description)
        line += c == '\n' ? ' ' : c;
      text += line + "\n";
    }
  }
  return text;
}
std::span<const OptionSpec> longOptionTable() { return kLongOptions; }

void Options::parse(const std::vector<std::string> &words) {
  OptionParser parser(*this);
  parser.parseWords(words);
  parser.finish();
}

void Options::appendRuntimeText(std::string_view word) {
  if (!runtimeText_.empty())
    runtimeText_ += ' ';
  runtimeText_ += word;
}

std::string Options::prologue() const {
  std::string text;
  for (const std::vector<std::string> *group :
       {&defineLines_, &undefineLines_, &variableLines_, &includeLines_}) {
    for (const std::string &line : *group) {
      text += line;
      text += '\n';
    }
  }
  return text;
}

std::vector<std::string> splitOptionFileWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      c = ' ';
    } else if (c == '\n') {
      c = ' ';
    }
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      word += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (!word.empty())
        words.push_back(std::exchange(word, std::string()));
    } else {
      word += c;
    }
  }
  if (!word.empty())
    words.push_back(std::move(word));
  return words;
}

// A third of the word's length may differ: "--hlep" finds "--help", a
// two-letter word finds nothing. Words longer than any option name are not
// compared (the cost stays bounded).
std::string_view nearestOptionName(std::string_view word) {
  constexpr size_t kLongestCompared = 64;
  const std::string_view name = word.substr(0, word.find('='));
  if (name.size() > kLongestCompared)
    return {};
  std::string_view best;
  size_t bestDistance = name.size() / 3 + 1;
  for (std::span<const OptionSpec> table : {shortOptionTable(), longOptionTable()})
    for (const OptionSpec &spec : table) {
      if (spec.syntax.empty())
        continue;
      const size_t distance = editDistance(name, spec.name);
      if (distance < bestDistance) {
        best = spec.name;
        bestDistance = distance;
      }
    }
  return best;
}

FileNameParts splitFileName(std::string_view name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  FileNameParts parts;
  if (slash != std::string_view::npos)
    parts.directory = name.substr(0, slash);
  if (dot == std::string_view::npos) {
    parts.stem = name;
  } else if (slash == std::string_view::npos || dot > slash) {
    const size_t stemStart = slash == std::string_view::npos ? 0 : slash + 1;
    parts.stem = name.substr(stemStart, dot - stemStart);
    parts.extension = name.substr(dot + 1);
  } else {
    parts.stem = name.substr(slash + 1);
  }
  return parts;
}

Options &options() {
  if (!optionsInstance)
    optionsInstance = std::make_unique<Options>();
  return *optionsInstance;
}

void destroyOptions() { optionsInstance.reset(); }

bool Options::sourceIsStandardInput() const {
  return isSet(OptSource) && namesStandardInput(sourceFileName_);
}

bool Options::writesStandardOutput() const {
  for (const std::string *name :
       {&outputFileName_, &listFileName_, &errorFileName_, &dependencyFileName_})
    if (namesStandardOutput(*name))
      return true;
  return false;
}

PassSettings Options::passSettings() const {
  PassSettings settings;
  settings.simpleHistory = isSet(OptSimpleHistory) || isSet(OptListSimpleHistory) ||
                           !(isSet(OptList) || isSet(OptListLong));
  settings.keepHistory = isSet(OptList) || isSet(OptListLong);
  settings.characterCode = static_cast<CharacterCode>(characterCode());
  settings.numberBase = static_cast<BaseCode>(baseCode());
  settings.includePaths = includePaths();
  settings.cpuEnvironmentName = cpuEnvironmentName();
  settings.restrictedMacros = isSet(OptDisableMacroExpand);
  settings.iterationLimit = iterationLimit();
  settings.producedLineLimit = producedLineLimit();
  settings.cppDialect = isSet(OptCppDialect);
  return settings;
}

CpuSettings Options::cpuSettings() const {
  CpuSettings settings;
  settings.fpu = isSet(OptFpu);
  settings.bigEndian = isSet(OptBigEndian);
  settings.littleEndian = isSet(OptLittleEndian);
  settings.newRegisterNames = isSet(OptNewRegnameNotation);
  return settings;
}

} // namespace kolma
