// Option parsing.
//
// Each word is taken from the word source (command line, command files, the
// VEXDRV option file). An option word is matched against the table chosen by
// the case of its first letter, row by row in order: a row without a marker
// must equal the word, a row with a marker matches the word's start and takes
// its argument. An accepted option sets its bit, is forwarded unchanged to
// the tools of its mask and then runs its own handler. For example
//   -DX=1 a.mac   -> "-DX=1" joins vexppr's list; a.mac becomes a source
//   -o out.abs    -> the argument comes from the next word
//   -c -S         -> -S is dropped with warning 521: the first of S, Xt, c wins
#include "options.h"

#include "inputs.h"
#include "message.h"
#include "words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace vexdrv {
namespace {

// The table column of options.def.
constexpr bool Upper = true;
constexpr bool Lower = false;

constexpr std::array kOptionTable = {
#define VEXDRV_OPTION(table, name, id, spec, mask, syntax, description)                            \
  DriverOptionSpec{OptionId::name, spec, mask, table, syntax, description},
#include "options.def"
#undef VEXDRV_OPTION
};

constexpr std::uint16_t kForwardMask = 0x000f;

bool isMarker(char c) { return c == ':' || c == '(' || c == '-'; }

// Exclusion rules, tested in order: an option of the first group is dropped
// when any option of the second group is already set.
struct ExclusionRule {
  std::vector<OptionId> accepting;
  std::vector<OptionId> alreadySet;
};

const std::vector<ExclusionRule> kExclusionRules = {
    {{OptionId::S, OptionId::Xt, OptionId::c}, {OptionId::S, OptionId::Xt, OptionId::c}},
    {{OptionId::Xt, OptionId::o}, {OptionId::Xt, OptionId::o}},
    {{OptionId::ga, OptionId::gm, OptionId::g}, {OptionId::g}},
    {{OptionId::ga, OptionId::gm, OptionId::g, OptionId::k, OptionId::ng}, {OptionId::ga}},
    {{OptionId::ga, OptionId::g, OptionId::k, OptionId::ng}, {OptionId::gm}},
    {{OptionId::ga, OptionId::gm, OptionId::k}, {OptionId::k}},
    {{OptionId::ga, OptionId::gm, OptionId::ng}, {OptionId::ng}},
};

constexpr std::array kRepeatable = {OptionId::D, OptionId::I, OptionId::L,  OptionId::U,
                                    OptionId::W, OptionId::Y, OptionId::gm, OptionId::l};

template <typename List> bool contains(const List &ids, OptionId id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Tries one row against an option word; returns the match with its argument
// taken, or nothing when the row does not fit.
std::optional<MatchedOption> tryRow(const DriverOptionSpec &row, const std::string &word) {
  std::string_view spec = row.spec;
  char marker = spec.size() > 1 && isMarker(spec.back()) ? spec.back() : '\0';
  std::string_view name = marker ? spec.substr(0, spec.size() - 1) : spec;
  std::string_view rest = std::string_view(word).substr(1);
  if (rest.substr(0, name.size()) != name)
    return std::nullopt;
  std::string attached(rest.substr(name.size()));
  MatchedOption match{&row, std::string(name), attached, word};
  switch (marker) {
  case '\0':
    if (!attached.empty())
      return std::nullopt;
    break;
  case ':':
  case '(':
    if (attached.empty())
      match.value = takeNextWord(word, marker == '(');
    break;
  default: // '-': optional and attached only
    break;
  }
  return match;
}

void acceptOption(const MatchedOption &option, bool fromCommandFile) {
  OptionId id = option.row->id;
  // A command file cannot name another one; this is checked before the
  // repetition rule, which would otherwise only drop the inner -f.
  if (id == OptionId::f && fromCommandFile)
    fatal(MessageId::Fatal111);
  if (isExcluded(id)) {
    warning(MessageId::Warning521, option.word);
    return;
  }
  gDriver.options.set(static_cast<std::size_t>(id));
  std::uint16_t mask = option.row->toolMask & kForwardMask;
  for (int tool = 0; tool < kToolCount; ++tool)
    if (mask & (1u << tool))
      addToolWord(static_cast<Tool>(tool), "-" + option.name + option.value);
  handleOption(option);
}

void processWord(const Word &word) {
  const std::string &text = word.text;
  if (!text.empty() && (text[0] == '=' || text[0] == ','))
    fatal(MessageId::Fatal106, text);
  // A lone "-" (and an empty quoted word of a command file) names nothing.
  if (text.empty() || text == "-")
    return;
  if (text[0] == '-') {
    acceptOption(matchOption(text), word.fromCommandFile);
    return;
  }
  addInputFile(text);
}

// The end of the words: the banner, and the check that there is something to
// work on (-V alone only asks for the banner).
void finishWords() {
  DriverState &d = gDriver;
  if (!d.has(OptionId::Dollar) || d.has(OptionId::V))
    printBanner();
  if (d.firstInput)
    return;
  if (d.has(OptionId::V) && d.options.count() <= 1)
    finishRun(0);
  fatal(MessageId::Fatal100);
}

} // namespace

std::string takeNextWord(const std::string &optionWord, bool dashDashIntroduces) {
  std::optional<Word> next = nextWord();
  if (next && dashDashIntroduces && next->text == "--")
    next = nextWord();
  // An empty word (a quoted "" of a command file or a shell) names nothing.
  if (!next || next->text.empty())
    fatal(MessageId::Fatal106, optionWord);
  return next->text;
}

MatchedOption matchOption(const std::string &word) {
  bool upper = word.size() > 1 && std::isupper(static_cast<unsigned char>(word[1]));
  for (const DriverOptionSpec &row : kOptionTable) {
    if (row.upperTable != upper)
      continue;
    if (std::optional<MatchedOption> match = tryRow(row, word))
      return *match;
  }
  fatal(MessageId::Fatal109, word);
}

bool isExcluded(OptionId id) {
  for (const ExclusionRule &rule : kExclusionRules) {
    if (!contains(rule.accepting, id))
      continue;
    for (OptionId set : rule.alreadySet)
      if (gDriver.has(set))
        return true;
  }
  return !contains(kRepeatable, id) && gDriver.has(id);
}

void parseOptions(const std::vector<std::string> &commandLine) {
  // The phase tools' CPU option comes first in their lists.
  for (Tool tool : {Mac, Ppr, Lnk})
    addToolWord(tool, "-T460");
  startWords(commandLine);
  while (std::optional<Word> word = nextWord())
    processWord(*word);
  finishWords();
}

std::string helpText() {
  constexpr std::size_t kDescriptionColumn = 22;
  std::string text = "usage  :  vexdrv [option ...] file ... [option ...]\n\noptions:\n";
  for (const DriverOptionSpec &row : kOptionTable) {
    std::string line = "  " + std::string(row.syntax);
    line.resize(std::max(line.size() + 1, kDescriptionColumn), ' ');
    text += line + std::string(row.description) + "\n";
  }
  text += "  --help              show this help and exit\n";
  return text;
}

} // namespace vexdrv
