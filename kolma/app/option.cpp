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

using namespace option_flags;

// Every row of app/options.def, in id order: the source file, then the
// short table, then the long table.
enum class OptionTable { Word, Short, Long };

constexpr OptionSpec kOptions[] = {
#define KOLMA_OPTION(enumerator, id, table, name, argument, flags, fills, setting, syntax,         \
                     description)                                                                  \
  {id, name, KOLMA_ARGUMENT_##argument, syntax, description, static_cast<uint8_t>(flags)},
#define KOLMA_ARGUMENT_Value true
#define KOLMA_ARGUMENT_NoValue false
#include "app/options.def"
#undef KOLMA_ARGUMENT_Value
#undef KOLMA_ARGUMENT_NoValue
};

constexpr OptionTable kOptionTables[] = {
#define KOLMA_OPTION(enumerator, id, table, ...) OptionTable::table,
#include "app/options.def"
};

constexpr size_t rowsIn(OptionTable table) {
  size_t count = 0;
  for (const OptionTable row : kOptionTables)
    count += row == table ? 1 : 0;
  return count;
}

// The rows are in id order and grouped by table, so that a table is a part
// of kOptions and an id is its row's index.
constexpr bool rowsInIdOrder() {
  for (size_t i = 0; i < std::size(kOptions); ++i)
    if (kOptions[i].id != static_cast<int32_t>(i) ||
        (i > 0 && kOptionTables[i] < kOptionTables[i - 1]))
      return false;
  return true;
}
static_assert(rowsInIdOrder(), "app/options.def: rows in id order, grouped by table");
static_assert(rowsIn(OptionTable::Word) == 1 && kOptions[0].id == OptSource);
static_assert(std::size(kOptions) == kLastOptionId + 1);

constexpr size_t kShortCount = rowsIn(OptionTable::Short);
constexpr size_t kLongCount = rowsIn(OptionTable::Long);

static_assert(kDefaultIterationLimit == 100'000'000 && kDefaultProducedLineLimit == 10'000'000,
              "the --help texts of app/options.def name the defaults");

// The KOLMA_CHOICE rows of app/options.def.
enum class ChoiceList { Cpu, Base, Code, Colour };

struct Choice {
  ChoiceList list;
  std::string_view word;
  int32_t value;
};

constexpr Choice kChoices[] = {
#define KOLMA_CHOICE(list, word, value) {ChoiceList::list, word, static_cast<int32_t>(value)},
#include "app/options.def"
};

// Pairs of options of which only the first given is kept.
constexpr std::pair<int32_t, int32_t> kConflicts[] = {
    {OptSjis, OptEnableMultibyte},      {OptList, OptListLong},
    {OptListName, OptListFileName},     {OptSimpleHistory, OptListSimpleHistory},
    {OptPageLines, OptListPageLine},    {OptPageWidth, OptListPageWidth},
    {OptBigEndian, OptLittleEndian},    {OptCpu, OptCpuLong},
    {OptDisablePreprocess, OptDefine},  {OptDisablePreprocess, OptUndefine},
    {OptDisablePreprocess, OptInclude},
};

bool hasFlag(int32_t id, OptionFlag flag) { return (optionSpec(id).flags & flag) != 0; }

std::optional<int32_t> lookUp(ChoiceList list, std::string_view word) {
  for (const Choice &choice : kChoices)
    if (choice.list == list && choice.word == word)
      return choice.value;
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

std::string_view optionName(int32_t id) { return optionSpec(id).name; }

// A long option's value loses enclosing double quotes (two characters at
// least) or single quotes; a lone single quote leaves nothing.
std::string unquote(std::string value) {
  const bool doubleQuoted = value.size() > 1 && value.front() == '"' && value.back() == '"';
  const bool singleQuoted = !value.empty() && value.front() == '\'' && value.back() == '\'';
  if (!doubleQuoted && !singleQuoted)
    return value;
  // A lone single quote is both front and back and so counts as quoted; the size test keeps size()
  // - 2 from wrapping around. 'ab' in quotes has size 4 and yields the 2 characters from index 1.
  return value.size() < 2 ? std::string() : value.substr(1, value.size() - 2);
}

// The first character must pass isIdentifierStart; later ones may also be digits. The casts to
// unsigned char keep bytes above 127 from turning negative where char is signed.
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
  // Tells "N=" from "N", which both leave the text empty. -D treats the two differently, -s does
  // not.
  bool hasEquals;
};

// Splits at the first "=", so "A=b=c" gives the name A and the text "b=c". Without "=", the
// substring up to npos is the whole value. Only the name is checked here; the text passes on
// unchanged.
SymbolArgument symbolArgument(std::string_view option, const std::string &value) {
  const size_t equals = value.find('=');
  SymbolArgument argument{value.substr(0, equals),
                          equals == std::string::npos ? std::string() : value.substr(equals + 1),
                          equals != std::string::npos};
  if (!isIdentifier(argument.name))
    raiseFatal(MessageId::OptionSymbolMissing, std::string(option));
  return argument;
}

// -DN gives "#define N 1", -DN=5 gives "#define N 5", and -DN= defines N with an empty text.
std::string defineLine(std::string_view option, const std::string &value) {
  const SymbolArgument argument = symbolArgument(option, value);
  return "#define " + argument.name + (argument.hasEquals ? " " + argument.text : " 1");
}

// -sN=3 gives "?variable N, 3"; both -sN and -sN= give the value 0x1.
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
    // A fatal or internal message keeps its own text. Anything milder is replaced by a fatal one
    // that names the option, so a bad number ends the parse instead of merely dropping the option.
    const MessageKind kind = raised.message->kind();
    if (kind == MessageKind::Fatal || kind == MessageKind::Internal)
      throw;
    raiseFatal(MessageId::InvalidOptionValue, std::string(option));
  }
  // The range test runs on the signed low half: 4294967356, which is 2^32 + 60, counts as 60 and
  // passes, while 65536 and 0 are refused.
  const auto low = static_cast<int32_t>(static_cast<uint32_t>(number));
  if (low < 1 || low > 65535)
    raiseFatal(MessageId::InvalidOptionValue, std::string(option));
  return low;
}

// For names stored as given; a name of exactly the limit passes. The source and output names are
// measured in finish instead, because the output name may be derived there.
void checkFileNameLength(std::string_view option, const std::string &value) {
  if (value.size() > kMaxFileNameLength)
    raiseFatal(MessageId::FileNameTooLong, std::string(option));
}

const std::string &checkedPath(std::string_view option, const std::string &value) {
  if (value.size() > kMaxFileNameLength)
    raiseFatal(MessageId::PathNameTooLong, std::string(option));
  return value;
}

// A choice word; one that is not in the list raises `unknown` with the
// word.
int32_t choice(ChoiceList list, const std::string &word, MessageId unknown) {
  const std::optional<int32_t> value = lookUp(list, word);
  if (!value)
    raiseFatal(unknown, word);
  return *value;
}

// A choice word; one that is not in the list is Fatal 008 naming the
// option.
int32_t choice(ChoiceList list, const std::string &word, std::string_view option) {
  const std::optional<int32_t> value = lookUp(list, word);
  if (!value)
    raiseFatal(MessageId::InvalidOptionValue, std::string(option));
  return *value;
}

const DiagnosticForm *diagnosticForm(std::string_view option, const std::string &word) {
  const DiagnosticForm *form = findDiagnosticForm(word);
  if (form == nullptr)
    raiseFatal(MessageId::InvalidOptionValue, std::string(option));
  return form;
}

std::pair<std::string, std::string> prefixMapping(std::string_view option,
                                                  const std::string &value) {
  std::pair<std::string, std::string> mapping;
  if (!parseFilePrefixMapping(value, mapping.first, mapping.second))
    raiseFatal(MessageId::InvalidOptionValue, std::string(option));
  return mapping;
}

// The --help line of --diagnostics-format: the words of the forms after
// the syntax ("gnu|sarif"), their help after the description ("as A, or as
// B.").
void completeWithForms(std::string &syntax, std::string &description) {
  std::vector<const DiagnosticForm *> chosen;
  for (const DiagnosticForm &form : diagnosticForms())
    if (!form.word.empty())
      chosen.push_back(&form);
  for (size_t i = 0; i < chosen.size(); ++i) {
    syntax += i > 0 ? "|" : "";
    syntax += chosen[i]->word;
    description += i == 0 ? "" : i + 1 < chosen.size() ? ", " : ", or ";
    description += chosen[i]->help;
  }
  description += '.';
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
  // Identity key of an option file from an earlier check, with its index in the option file list.
  std::unordered_map<std::string, size_t> known_;
  // How many leading entries of the option file list are already in known_.
  size_t checked_ = 0;
};

std::unique_ptr<Options> optionsInstance;

} // namespace

// Turns words into option values: the word loop, matching against the two
// tables, the acceptance checks and the stored values. One parser serves a
// whole command line, option files included.
class OptionParser {
public:
  OptionParser(Options &options, FilesRead &filesRead) : options_(options), filesRead_(filesRead) {}

  // The words of the command line, or of the option file `file` with the
  // line of each word.
  void parseWords(const std::vector<std::string> &words, const std::string *file = nullptr,
                  const std::vector<int32_t> *lines = nullptr);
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
  // Gives a message raised by the word being applied the option file and
  // line of that word (none on the command line).
  void placeInOptionFile(Message &message) const;

  Options &options_;
  FilesRead &filesRead_;
  FileNameCheck fileNames_;
  // The option files being read at the moment.
  int32_t optionFileDepth_ = 0;
  // The option file and line of the word being applied.
  std::optional<DiagnosticLocation> place_;
};

void OptionParser::parseWords(const std::vector<std::string> &words, const std::string *file,
                              const std::vector<int32_t> *lines) {
  for (size_t at = 0; at < words.size(); ++at) {
    const std::string &word = words[at];
    if (file != nullptr)
      place_ = DiagnosticLocation{*file, (*lines)[at]};
    try {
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
    } catch (const RaisedMessage &raised) {
      placeInOptionFile(*raised.message);
      throw;
    }
  }
}

void OptionParser::placeInOptionFile(Message &message) const {
  if (place_)
    message.setOrigin(*place_);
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
    if (hasFlag(id, NamesFile) && value.empty())
      raiseFatal(MessageId::OptionFileNameMissing, std::string(option));
    store(id, option, value);
  } catch (const RaisedMessage &raised) {
    placeInOptionFile(*raised.message);
    reportMessage(raised.message);
    return;
  }
  options_.given_.insert(id);
}

// Repetition, list sub-options given before any list option, conflicts.
void OptionParser::checkAcceptance(int32_t id, std::string_view option) const {
  if (id == OptSource && options_.isSet(OptSource))
    raiseFatal(MessageId::ExtraSourceFile);
  if (id != OptSource && !hasFlag(id, Repeatable) && options_.isSet(id))
    raiseWarning(MessageId::DuplicateOption, std::string(option));
  if (hasFlag(id, ListSub) && !options_.isSet(OptList) && !options_.isSet(OptListLong))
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
  if (hasFlag(id, Prologue) && value.find_first_of("\r\n") != std::string::npos)
    raiseFatal(MessageId::InvalidOptionValue, std::string(option));
    // One case per row of app/options.def, by its fills and setting columns.
#define KOLMA_FILL_Flag(setting)
#define KOLMA_FILL_Text(setting) o.setting = value
#define KOLMA_FILL_File(setting) (checkFileNameLength(option, value), o.setting = value)
#define KOLMA_FILL_Path(setting) o.setting.push_back(checkedPath(option, value))
#define KOLMA_FILL_Append(setting) o.setting.push_back(value)
#define KOLMA_FILL_Define(setting) o.setting.push_back(defineLine(option, value))
#define KOLMA_FILL_Variable(setting) o.setting.push_back(variableLine(option, value))
#define KOLMA_FILL_Undefine(setting) o.setting.push_back("#undef " + value)
#define KOLMA_FILL_Include(setting) o.setting.push_back("#include \"" + value + "\"")
#define KOLMA_FILL_PageSize(setting) o.setting = pageSize(option, value)
#define KOLMA_FILL_Limit(setting) o.setting = workLimit(option, value)
#define KOLMA_FILL_Base(setting) o.setting = choice(ChoiceList::Base, value, MessageId::InvalidBase)
#define KOLMA_FILL_Code(setting)                                                                   \
  o.setting = choice(ChoiceList::Code, value, MessageId::InvalidCharacterCode)
#define KOLMA_FILL_Colour(setting)                                                                 \
  o.setting = static_cast<ColourChoice>(choice(ChoiceList::Colour, value, option))
#define KOLMA_FILL_Form(setting) o.setting = diagnosticForm(option, value)
#define KOLMA_FILL_Cpu(setting) setCpu(value)
#define KOLMA_FILL_Sjis(setting) o.setting = CodeSjis
#define KOLMA_FILL_OptionFile(setting) (checkFileNameLength(option, value), readOptionFile(value))
#define KOLMA_FILL_MessageName(setting)                                                            \
  (checkFileNameLength(option, value), messageManager().setMessageFileName(value))
#define KOLMA_FILL_PrefixMap(setting) o.setting.push_back(prefixMapping(option, value))
  switch (id) {
#define KOLMA_OPTION(enumerator, id, table, name, argument, flags, fills, setting, syntax,         \
                     description)                                                                  \
  case Opt##enumerator:                                                                            \
    KOLMA_FILL_##fills(setting);                                                                   \
    break;
#include "app/options.def"
  default:
    break;
  }
}

void OptionParser::setCpu(const std::string &value) {
  options_.cpuId_ = choice(ChoiceList::Cpu, value, MessageId::InvalidCpu);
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
  filesRead_.addOptionFile(name);
  const std::string saved = std::exchange(options_.runtimeText_, std::string());
  std::vector<std::string> words;
  std::vector<int32_t> lines;
  for (OptionFileWord &word : splitOptionFileLines(*text)) {
    words.push_back(std::move(word.text));
    lines.push_back(word.line);
  }
  const std::optional<DiagnosticLocation> outer = place_;
  ++optionFileDepth_;
  parseWords(words, &name, &lines);
  --optionFileDepth_;
  place_ = outer;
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

const OptionSpec &optionSpec(int32_t id) {
  if (id < 0 || id > kLastOptionId)
    raiseInternal("option", 1);
  return kOptions[id];
}

std::span<const OptionSpec> shortOptionTable() {
  return std::span<const OptionSpec>(kOptions).subspan(1, kShortCount);
}
std::span<const OptionSpec> longOptionTable() {
  return std::span<const OptionSpec>(kOptions).subspan(1 + kShortCount, kLongCount);
}

std::string helpText() {
  constexpr size_t kSyntaxColumn = 32;
  // Built by appending: GCC 12 warns (-Warray-bounds) on string + "x".
  std::string text(kUsageLine);
  text += "\n\noptions:\n";
  for (std::span<const OptionSpec> table : {shortOptionTable(), longOptionTable()}) {
    for (const OptionSpec &spec : table) {
      std::string syntax(spec.syntax);
      std::string description(spec.description);
      if ((spec.flags & ListsForms) != 0)
        completeWithForms(syntax, description);
      std::string line = "  " + syntax;
      line.resize(std::max(line.size() + 1, kSyntaxColumn), ' ');
      for (const char c : description)
        line += c == '\n' ? ' ' : c;
      text += line + "\n";
    }
  }
  return text;
}

void Options::parse(const std::vector<std::string> &words, FilesRead &filesRead) {
  OptionParser parser(*this, filesRead);
  parser.parseWords(words);
  parser.finish();
}

void Options::appendRuntimeText(std::string_view word) {
  if (!runtimeText_.empty())
    runtimeText_ += ' ';
  runtimeText_ += word;
}

// The groups have a fixed order, whatever the order on the command line: "-UN -DN" still gives the
// #define first and the #undef after it, so N ends up undefined. Includes come last and thus see
// the definitions and variables.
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
  for (OptionFileWord &word : splitOptionFileLines(text))
    words.push_back(std::move(word.text));
  return words;
}

// A word starts on the line of its first character, or of the quote that
// opens it ("" starts no word until something follows it).
std::vector<OptionFileWord> splitOptionFileLines(std::string_view text) {
  std::vector<OptionFileWord> words;
  OptionFileWord word{{}, 0};
  bool quoted = false;
  bool started = false;
  int32_t line = 1;
  int32_t startLine = 1;
  auto start = [&] {
    if (!started)
      startLine = line;
    started = true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool lineEnd = false;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      c = ' ';
      lineEnd = true;
    } else if (c == '\n') {
      c = ' ';
      lineEnd = true;
    }
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      start();
      word.text += '"';
      ++i;
    } else if (c == '"') {
      start();
      quoted = !quoted;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (!word.text.empty()) {
        word.line = startLine;
        words.push_back(std::exchange(word, OptionFileWord{{}, 0}));
      }
      started = false;
    } else {
      start();
      word.text += c;
    }
    if (lineEnd)
      ++line;
  }
  if (!word.text.empty()) {
    word.line = startLine;
    words.push_back(std::move(word));
  }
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

// The last dot counts, and only if it comes after the last slash: "src/a.b.mac" gives directory
// "src", stem "a.b" and extension "mac".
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
    // The last dot belongs to a folder: "lib.d/prog" has its dot at 5 - 2, or 3, before the slash
    // at 5, so the stem is "prog" and the extension stays empty.
    parts.stem = name.substr(slash + 1);
  }
  return parts;
}

// Created on first use. After destroyOptions the next call makes a new object with default values,
// and references obtained earlier are no longer valid.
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
  settings.rawUserMessages = !diagnosticsForm().showsUserMessages;
  return settings;
}

// At most one of the two byte orders is set, because the conflict table drops the later one; both
// are false when neither was given.
CpuSettings Options::cpuSettings() const {
  CpuSettings settings;
  settings.fpu = isSet(OptFpu);
  settings.bigEndian = isSet(OptBigEndian);
  settings.littleEndian = isSet(OptLittleEndian);
  settings.newRegisterNames = isSet(OptNewRegnameNotation);
  return settings;
}

} // namespace kolma
