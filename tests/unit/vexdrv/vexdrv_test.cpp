// Unit tests of the driver's pure parts: the number check, suffix classes and
// base names, command-file words, the message catalogue, option matching and
// the exclusion rules.
#include "driver.h"
#include "inputs.h"
#include "message.h"
#include "options.h"
#include "words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vexdrv {
namespace {

// One text tried in one of two notations: C-like prefixes when suffixNotation is false, a trailing
// base letter when it is true.
struct NumberCase {
  const char *text;
  bool suffixNotation;
  bool expected;
};

// The modes do not mix: "1Fh" fails without suffixes and "0x10" fails with them. In suffix mode
// the last letter picks the base, so the D in "1Dh" is a hexadecimal digit while the one in "99D"
// marks decimal. Without a suffix the text is decimal, so "099" passes and "1F" fails; in prefix
// mode "018" fails as octal. At least one digit is needed, so "h" and "0x" are refused.
TEST(VexdrvNumber, AcceptsTheNotationsOfEachMode) {
  const NumberCase cases[] = {
      {"0", false, true},   {"123", false, true},  {"0x1F", false, true}, {"0XaB", false, true},
      {"017", false, true}, {"018", false, false}, {"0x", false, false},  {"0xg", false, false},
      {"", false, false},   {"-1", false, false},  {"1Fh", false, false}, {"12a", false, false},
      {"1Fh", true, true},  {"0FFH", true, true},  {"1010b", true, true}, {"99D", true, true},
      {"17o", true, true},  {"17Q", true, true},   {"099", true, true},   {"12b", true, false},
      {"18q", true, false}, {"0x10", true, false}, {"h", true, false},    {"", true, false},
      {"1F", true, false},  {"1Dh", true, true},
  };
  for (const NumberCase &c : cases)
    EXPECT_EQ(isNumber(c.text, c.suffixNotation), c.expected)
        << c.text << (c.suffixNotation ? " with -H" : "");
}

struct ClassCase {
  const char *name;
  InputClass inputClass;
  // Words for the unknown-suffix warning, article included, since they go into the message as they
  // are. Empty means that no warning is due.
  const char *warningText;
  InputClass outputClass;
};

// Input and output names follow different rules. An unknown or missing suffix makes an input an
// Object with a warning, but leaves an output Unclassified. "a.abs" is read as an Object yet
// written as Absolute. Letter case is ignored, and a dot in a directory name, as in
// "dir.asm/file", does not count as a suffix.
TEST(VexdrvSuffix, ClassifiesInputsAndOutputNames) {
  const ClassCase cases[] = {
      {"a.app", PreprocessedSource, "", PreprocessedSource},
      {"a.mac", MacroSource, "", MacroSource},
      {"A.MaC", MacroSource, "", MacroSource},
      {"a.asm", AssemblerSource, "", AssemblerSource},
      {"a.rel", Object, "", Object},
      {"a.obj", Object, "an 'object'", Object},
      {"a.lib", Library, "", Library},
      {"a.lnk", LinkerCommandFile, "", LinkerCommandFile},
      {"a.LCF", LinkerCommandFile, "", LinkerCommandFile},
      {"a.abs", Object, "an 'object'", Absolute},
      {"a.s", AssemblerSource, "an 'assembler'", AssemblerSource},
      {"a.o", Object, "an 'object'", Object},
      {"a.a", Library, "a 'library'", Library},
      {"a.xyz", Object, "an 'object'", Unclassified},
      {"noext", Object, "an 'object'", Unclassified},
      {"dir.asm/file", Object, "an 'object'", Unclassified},
      {"a.", Object, "an 'object'", Unclassified},
  };
  for (const ClassCase &c : cases) {
    InputClassification found = classifyInput(c.name);
    EXPECT_EQ(found.inputClass, c.inputClass) << c.name;
    EXPECT_EQ(found.warningText, c.warningText) << c.name;
    EXPECT_EQ(classifyOutput(c.name), c.outputClass) << c.name;
  }
}

// Cuts after the last slash and then at the last dot of what remains: "d.x/a.b.mac" becomes "a.b".
// In ".hidden" that dot comes first, so the base name is empty.
TEST(VexdrvSuffix, BaseNameDropsDirectoryAndSuffix) {
  const std::pair<const char *, const char *> cases[] = {
      {"a.mac", "a"},         {"dir/a.mac", "a"}, {"d.x/a.b.mac", "a.b"}, {"noext", "noext"},
      {"dir.d/file", "file"}, {"/abs/x.s", "x"},  {".hidden", ""},
  };
  for (const auto &[name, base] : cases)
    EXPECT_EQ(baseName(name), base) << name;
}

// Quotes may open and close inside a word, so x"a b"y is one word, and an empty pair still makes
// an empty word. A backslash escapes a quote but is otherwise kept, even at the end of the text.
// An unclosed quote runs to the end without an error.
TEST(VexdrvWords, SplitsCommandFileText) {
  const std::pair<const char *, std::vector<std::string>> cases[] = {
      {"", {}},
      {"  a\tb\n\nc\r\n", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},
      {"\\\"q\\\"", {"\"q\""}},
      {"a\\b \\n", {"a\\b", "\\n"}},
      {"\"\" x", {"", "x"}},
      {"\"open quote", {"open quote"}},
      {"tail\\", {"tail\\"}},
  };
  for (const auto &[text, words] : cases)
    EXPECT_EQ(splitCommandText(text), words) << text;
}

TEST(VexdrvMessages, CatalogueRowsAreWellFormed) {
  std::set<std::string> codes;
  // Turns each integer from 0 up to Warning523 into an id, so the ids must be numbered without
  // gaps, and one added after Warning523 would go unchecked.
  for (int index = 0; index <= static_cast<int>(MessageId::Warning523); ++index) {
    auto id = static_cast<MessageId>(index);
    std::string_view text = messageText(id);
    std::size_t colon = text.find(" : ");
    // Stops the test here on failure, because the code is cut out at this position below.
    ASSERT_NE(colon, std::string_view::npos) << text;
    // insert reports false in second when the code is already in the set, which catches two rows
    // sharing a number.
    EXPECT_TRUE(codes.insert(std::string(text.substr(0, colon))).second) << text;
    std::size_t arguments = 0;
    for (std::size_t at = text.find("%s"); at != std::string_view::npos;
         at = text.find("%s", at + 2))
      ++arguments;
    // formatMessage is called in these tests with at most two arguments, so a row with a third %s
    // would have nothing to fill it.
    EXPECT_LE(arguments, 2u) << text;
    // The kind follows from the code's first digit: codes that begin with 5 are warnings and the
    // rest are fatal.
    bool isWarning = text[0] == '5';
    EXPECT_EQ(messageKind(id), isWarning ? MessageKind::Warning : MessageKind::Fatal) << text;
  }
}

// Arguments are inserted as text and not read as formats, so file names containing percent signs
// come out unchanged.
TEST(VexdrvMessages, FormatsArgumentsAsPlainText) {
  EXPECT_EQ(formatMessage(MessageId::Fatal103, "a.asm"),
            "vexdrv-Fatal-103 : \"a.asm\" files are the same");
  EXPECT_EQ(formatMessage(MessageId::Warning522, "x.o", "an 'object'"),
            "vexdrv-Warning-522 : Unknown suffix, \"x.o\" used as an 'object' file");
  EXPECT_EQ(formatMessage(MessageId::Fatal020, "%s%s%n"), "vexdrv-Fatal-20 : Can't open : %s%s%n");
  EXPECT_EQ(formatMessage(MessageId::Fatal111), "vexdrv-Fatal-111 : Can't nest a command file");
  EXPECT_EQ(formatMessage(MessageId::Fatal116, "./vexasm", "Argument list too long"),
            "vexdrv-Fatal-116 : Can't execute \"./vexasm\" : Argument list too long");
  // The first argument is itself "%s". If the result were scanned again after inserting it, the
  // size would land in the file name's place.
  EXPECT_EQ(formatMessage(MessageId::FileTooLarge, "%s", "2097152"),
            "vexdrv-Fatal-119 : File too large : %s (more than 2097152 bytes)");
}

// One option word with the words that follow it, and the row and value that must come out.
struct MatchCase {
  std::vector<std::string> words; // the option word, then the words after it
  OptionId id;
  const char *value;
};

// Longer names must win over shorter ones: "-T460" is its own option, not T with the value 460,
// whereas "-gx" falls back to g with "x". A value may be attached or, for some options, be the
// next word: "-Ms" takes "yz", but "-O" leaves "next" alone. After "-o" a "--" is skipped and "-x"
// is taken as the value, while "-D" takes "--" itself.
TEST(VexdrvOptions, MatchesRowsInOrderAndTakesArguments) {
  const MatchCase cases[] = {
      {{"-T"}, OptionId::T, ""},           {{"-T460"}, OptionId::T460, ""},
      {{"-Mm"}, OptionId::Mm, ""},         {{"-Msx"}, OptionId::Ms, "x"},
      {{"-Ms", "yz"}, OptionId::Ms, "yz"}, {{"-O"}, OptionId::O, ""},
      {{"-O3", "next"}, OptionId::O, "3"}, {{"-Nb2"}, OptionId::Nb, "2"},
      {{"-D", "--"}, OptionId::D, "--"},   {{"-o", "--", "-x"}, OptionId::o, "-x"},
      {{"-o", "-x"}, OptionId::o, "-x"},   {{"-oname"}, OptionId::o, "name"},
      {{"-ga"}, OptionId::ga, ""},         {{"-gm", "f"}, OptionId::gm, "f"},
      {{"-g"}, OptionId::g, ""},           {{"-g1"}, OptionId::g, "1"},
      {{"-gx"}, OptionId::g, "x"},         {{"-lfx"}, OptionId::l, "fx"},
      {{"-#"}, OptionId::Hash, ""},        {{"-$"}, OptionId::Dollar, ""},
      {{"-XF"}, OptionId::XF, ""},
  };
  for (const MatchCase &c : cases) {
    // Loads the following words before matching, because matchOption draws a separate argument
    // from them. Starting afresh for each case also drops words the previous one left unused.
    startWords(std::vector<std::string>(c.words.begin() + 1, c.words.end()));
    MatchedOption match = matchOption(c.words[0]);
    EXPECT_EQ(match.row->id, c.id) << c.words[0];
    EXPECT_EQ(match.value, c.value) << c.words[0];
    // The word stays as it was typed, even when the value was taken from the next one.
    EXPECT_EQ(match.word, c.words[0]);
  }
}

struct ExclusionCase {
  std::vector<OptionId> set;
  // The option about to be accepted, tested against those already set.
  OptionId accepting;
  bool excluded;
};

// The order of options can matter, so a pair may need a row for each direction, as with Xt and o.
// Repeating is decided per option: D, l, Y, W and gm may come again, while f, J and c may not.
// With nothing set, S is accepted.
TEST(VexdrvOptions, ExclusionRules) {
  using O = OptionId;
  const ExclusionCase cases[] = {
      {{O::c}, O::S, true},   {{O::S}, O::Xt, true},   {{O::Xt}, O::c, true},
      {{O::Xt}, O::o, true},  {{O::o}, O::Xt, true},   {{O::o}, O::S, false},
      {{O::g}, O::ga, true},  {{O::g}, O::gm, true},   {{O::g}, O::k, false},
      {{O::ga}, O::ng, true}, {{O::gm}, O::gm, false}, {{O::gm}, O::k, true},
      {{O::k}, O::ng, false}, {{O::ng}, O::k, false},  {{O::k}, O::g, false},
      {{O::ng}, O::gm, true}, {{O::D}, O::D, false},   {{O::l}, O::l, false},
      {{O::Y}, O::Y, false},  {{O::W}, O::W, false},   {{O::f}, O::f, true},
      {{O::J}, O::J, true},   {{}, O::S, false},       {{O::c}, O::c, true},
  };
  for (const ExclusionCase &c : cases) {
    // The option set is global, so bits left by the previous case would change this result.
    gDriver.options.reset();
    for (OptionId id : c.set)
      gDriver.options.set(static_cast<std::size_t>(id));
    EXPECT_EQ(isExcluded(c.accepting), c.excluded) << static_cast<int>(c.accepting);
  }
  // Leaves the shared driver state empty for tests that run afterwards in the same process.
  gDriver.options.reset();
}

} // namespace
} // namespace vexdrv
