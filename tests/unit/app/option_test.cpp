#include "app/option.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/error.h"
#include "base/files_read.h"
#include "test_support.h"

namespace kolma {
namespace {

using test::AppTest;
using test::raisedText;
using Words = std::vector<std::string>;

// The options of a command line and the messages its parse recorded.
struct Parsed {
  Options options;
  FilesRead filesRead;
  std::string messages;
};

Parsed parse(const Words &words) {
  Parsed parsed;
  parsed.options.parse(words, parsed.filesRead);
  messageManager().collect(parsed.messages);
  return parsed;
}

std::set<int32_t> givenIds(const Options &options) {
  std::set<int32_t> ids;
  for (int32_t id = 0; id <= kLastOptionId; ++id)
    if (options.isSet(id))
      ids.insert(id);
  return ids;
}

TEST(OptionTables, RowsInMatchingOrder) {
  std::vector<std::string_view> shortNames, longNames;
  for (const OptionSpec &spec : shortOptionTable())
    shortNames.push_back(spec.name);
  for (const OptionSpec &spec : longOptionTable())
    longNames.push_back(spec.name);
  EXPECT_EQ(shortNames,
            (std::vector<std::string_view>{"-$", "-D",   "-e",   "-f",  "-FPU", "-GN", "-g",
                                           "-I", "-J",   "-l",   "-mf", "-ms",  "-mp", "-mw",
                                           "-o", "-Rbe", "-Rle", "-s",  "-T",   "-U",  "-V"}));
  EXPECT_EQ(longNames, (std::vector<std::string_view>{"--base-number",
                                                      "--cpu",
                                                      "--disable-macro-expand",
                                                      "--disable-preprocess",
                                                      "--enable-multibyte",
                                                      "--include",
                                                      "--list",
                                                      "--list-file-name",
                                                      "--list-simple-history",
                                                      "--list-page-line",
                                                      "--list-page-width",
                                                      "--new-regname-notation",
                                                      "--symbol",
                                                      "--no-identifier-limit",
                                                      "--help",
                                                      "--version",
                                                      "--diagnostics-format",
                                                      "--file-prefix-map",
                                                      "--dependencies",
                                                      "--dependency-target",
                                                      "--diagnostics-color",
                                                      "--limit-iterations",
                                                      "--limit-lines",
                                                      "--cpp-dialect"}));
  int32_t id = 1;
  for (std::span<const OptionSpec> table : {shortOptionTable(), longOptionTable()})
    for (const OptionSpec &spec : table)
      EXPECT_EQ(spec.id, id++) << spec.name;
}

// The flags column of app/options.def against the ids each check names:
// repetition, list sub-options, file names that must not be empty, values
// that become prologue lines.
TEST(OptionTables, FlagsOfTheRows) {
  using namespace option_flags;
  const std::pair<OptionFlag, std::set<int32_t>> expected[] = {
      {Repeatable, {2, 4, 5, 8, 18, 20, 27, 34, 35, 39, 41}},
      {ListSub, {11, 12, 13, 14, 29, 30, 31, 32}},
      {NamesFile, {3, 4, 11, 15, 29, 40, 41}},
      {Prologue, {2, 18, 20, 27, 34}},
      {ListsForms, {OptDiagnosticsFormat}},
  };
  for (const auto &[flag, ids] : expected) {
    std::set<int32_t> flagged;
    for (int32_t id = 0; id <= kLastOptionId; ++id)
      if ((optionSpec(id).flags & flag) != 0)
        flagged.insert(id);
    EXPECT_EQ(flagged, ids) << "flag " << static_cast<int>(flag);
  }
  EXPECT_EQ(optionSpec(OptSource).name, "");
  EXPECT_EQ(optionSpec(OptLimitLines).name, "--limit-lines");
}

// The hint for a word that is not an option: the nearest name within a
// third of the word's length, compared before any "=".
TEST(OptionHint, NearestOptionName) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"--hlep", "--help"},
      {"--lst", "--list"},
      {"--dependancies=a.d", "--dependencies"},
      {"--diagnostic-format=gnu", "--diagnostics-format"},
      {"--verison", "--version"},
      {"-x", ""},
      {"--frobnicate", ""},
      {std::string(100, '-'), ""},
  };
  for (const auto &[word, expected] : cases)
    EXPECT_EQ(nearestOptionName(word), expected) << word;
}

// Every option of both tables is accepted in its own form.
TEST_F(AppTest, EveryOptionIsRecognised) {
  struct Case {
    Words words;
    std::set<int32_t> ids;
  };
  const Case cases[] = {
      {{"-$"}, {1}},
      {{"-DX"}, {2}},
      {{"-e", "e.txt"}, {3}},
      {{"-FPU"}, {5}},
      {{"-GN", "shown.c"}, {6}},
      {{"-g"}, {7}},
      {{"-I", "inc"}, {8}},
      {{"-J"}, {9}},
      {{"-l"}, {10}},
      {{"-l", "-mf", "x.lst"}, {10, 11}},
      {{"-l", "-ms"}, {10, 12}},
      {{"-l", "-mp", "60"}, {10, 13}},
      {{"-l", "-mw", "80"}, {10, 14}},
      {{"-o", "out.asm"}, {15}},
      {{"-Rbe"}, {16}},
      {{"-Rle"}, {17}},
      {{"-sV"}, {18}},
      {{"-T", "460"}, {19}},
      {{"-U", "X"}, {20}},
      {{"-V"}, {21}},
      {{"--base-number=hex"}, {22}},
      {{"--cpu=350"}, {23}},
      {{"--disable-macro-expand"}, {24}},
      {{"--disable-preprocess"}, {25}},
      {{"--enable-multibyte=euc"}, {26}},
      {{"--include=a.h"}, {27}},
      {{"--list"}, {28}},
      {{"--list", "--list-file-name=x.lst"}, {28, 29}},
      {{"--list", "--list-simple-history"}, {28, 30}},
      {{"--list", "--list-page-line=10"}, {28, 31}},
      {{"--list", "--list-page-width=10"}, {28, 32}},
      {{"--new-regname-notation"}, {33}},
      {{"--symbol=V=1"}, {34}},
      {{"--no-identifier-limit"}, {35}},
      {{"--limit-iterations=5"}, {43}},
      {{"--limit-lines=5"}, {44}},
      {{"a.s"}, {0}},
      {{"--", "-a.s"}, {0}},
  };
  for (const Case &c : cases) {
    exitCleanUp();
    const Parsed parsed = parse(c.words);
    EXPECT_EQ(givenIds(parsed.options), c.ids) << c.words.front();
    EXPECT_EQ(parsed.messages, "") << c.words.front();
  }
}

TEST_F(AppTest, DefaultValues) {
  const Parsed parsed = parse({});
  const Options &o = parsed.options;
  // Id 2 is 16A in CpuTable, which also gives the environment name its ending. Defaults supply
  // values without counting as given, hence the empty id set at the end.
  EXPECT_EQ(o.cpuId(), 2);
  EXPECT_EQ(o.cpuEnvironmentName(), "QHOME16A");
  EXPECT_EQ(o.characterCode(), CodeSingleByte);
  EXPECT_EQ(o.baseCode(), BaseDecimal);
  EXPECT_EQ(o.outputFileName(), "");
  EXPECT_EQ(o.prologue(), "");
  EXPECT_TRUE(givenIds(o).empty());
}

// The values the options leave, checked through the accessors.
TEST_F(AppTest, OptionValues) {
  using Check = std::function<void(const Options &)>;
  struct Case {
    Words words;
    Check check;
  };
  // This helper and the next two turn a pointer to an accessor into a check of its result. The
  // expected value is captured by copy because the check runs after the helper has returned.
  auto lines = [](auto accessor, Words expected) -> Check {
    return [=](const Options &o) { EXPECT_EQ((o.*accessor)(), expected); };
  };
  auto text = [](auto accessor, std::string expected) -> Check {
    return [=](const Options &o) { EXPECT_EQ((o.*accessor)(), expected); };
  };
  // The page rows show the number notation: 010 is octal 8, 0x10 is 16, 0b101 is 5 and 0y11 is 3.
  // 4294967297 is 2^32 + 1 and is expected as 1, its low 32 bits.
  auto number = [](auto accessor, int32_t expected) -> Check {
    return [=](const Options &o) { EXPECT_EQ((o.*accessor)(), expected); };
  };
  // A define without "=" gets the value 1, while "-DX=" gets an empty one; only the first "="
  // separates, so "-DX==1" defines X as "=1". For -s an empty value falls back to 0x1 instead.
  // Quotes around a value are removed only as a pair: an unclosed one stays in the include line.
  const Case cases[] = {
      {{"-DX"}, lines(&Options::defineLines, {"#define X 1"})},
      {{"-D", "X"}, lines(&Options::defineLines, {"#define X 1"})},
      {{"-DX="}, lines(&Options::defineLines, {"#define X "})},
      {{"-DX=a b"}, lines(&Options::defineLines, {"#define X a b"})},
      {{"-DX==1"}, lines(&Options::defineLines, {"#define X =1"})},
      {{"-D_a1=2", "-D", "B"}, lines(&Options::defineLines, {"#define _a1 2", "#define B 1"})},
      {{"-sV"}, lines(&Options::variableLines, {"?variable V, 0x1"})},
      {{"-sV="}, lines(&Options::variableLines, {"?variable V, 0x1"})},
      {{"-s", "V=5"}, lines(&Options::variableLines, {"?variable V, 5"})},
      {{"--symbol=W=x+1"}, lines(&Options::variableLines, {"?variable W, x+1"})},
      {{"-UX", "-U", "Y"}, lines(&Options::undefineLines, {"#undef X", "#undef Y"})},
      {{"--include=a.h"}, lines(&Options::includeLines, {"#include \"a.h\""})},
      {{"--include=\"a b.h\""}, lines(&Options::includeLines, {"#include \"a b.h\""})},
      {{"--include='x.h'"}, lines(&Options::includeLines, {"#include \"x.h\""})},
      {{"--include=\"x.h"}, lines(&Options::includeLines, {"#include \"\"x.h\""})},
      {{"-I./inc", "-I", "b", "-I./inc"}, lines(&Options::includePaths, {"./inc", "b", "./inc"})},
      {{"-e", "err.txt"}, text(&Options::errorFileName, "err.txt")},
      {{"-eerr.txt"}, text(&Options::errorFileName, "err.txt")},
      {{"-ofile.s"}, text(&Options::outputFileName, "file.s")},
      {{"-o", "--", "-x.asm"}, text(&Options::outputFileName, "-x.asm")},
      {{"-l", "-mfx.lst"}, text(&Options::listFileName, "x.lst")},
      {{"--list", "--list-file-name='y z.lst'"}, text(&Options::listFileName, "y z.lst")},
      {{"-J"}, number(&Options::characterCode, CodeSjis)},
      {{"--enable-multibyte=euc"}, number(&Options::characterCode, CodeEuc)},
      {{"--enable-multibyte=sjis"}, number(&Options::characterCode, CodeSjis)},
      {{"--enable-multibyte=utf8"}, number(&Options::characterCode, CodeUtf8)},
      {{"--base-number=8"}, number(&Options::baseCode, BaseOctal)},
      {{"--base-number=oct"}, number(&Options::baseCode, BaseOctal)},
      {{"--base-number=10"}, number(&Options::baseCode, BaseDecimal)},
      {{"--base-number=dec"}, number(&Options::baseCode, BaseDecimal)},
      {{"--base-number=16"}, number(&Options::baseCode, BaseHexadecimal)},
      {{"--base-number=\"hex\""}, number(&Options::baseCode, BaseHexadecimal)},
      {{"-l", "-mp", "0x10"}, number(&Options::pageLines, 16)},
      {{"-l", "-mp1"}, number(&Options::pageLines, 1)},
      {{"-l", "-mp", "65535"}, number(&Options::pageLines, 65535)},
      {{"-l", "-mp", "0b101"}, number(&Options::pageLines, 5)},
      {{"-l", "-mp", "010"}, number(&Options::pageLines, 8)},
      {{"-l", "-mp", "4294967297"}, number(&Options::pageLines, 1)},
      {{"-l", "-mw", "80"}, number(&Options::pageWidth, 80)},
      {{"--list", "--list-page-line=0y11"}, number(&Options::pageLines, 3)},
      {{"--list", "--list-page-width=+9"}, number(&Options::pageWidth, 9)},
  };
  for (const Case &c : cases) {
    exitCleanUp();
    // The checks print no case name of their own, so the trace tells which row failed.
    SCOPED_TRACE(c.words.front());
    const Parsed parsed = parse(c.words);
    EXPECT_EQ(parsed.messages, "");
    c.check(parsed.options);
  }
}

TEST_F(AppTest, CpuTable) {
  const std::pair<std::string, int32_t> cpus[] = {{"6SP", 0}, {"6S", 1},   {"16A", 2}, {"460", 3},
                                                  {"350", 4}, {"350C", 5}, {"350X", 6}};
  for (const auto &[name, id] : cpus) {
    // Each name must work in three spellings: "-T 460", "-T460" and "--cpu=460" all give id 3 and
    // QHOME460.
    for (const Words &words : {Words{"-T", name}, Words{"-T" + name}, Words{"--cpu=" + name}}) {
      exitCleanUp();
      const Parsed parsed = parse(words);
      EXPECT_EQ(parsed.options.cpuId(), id) << name;
      EXPECT_EQ(parsed.options.cpuEnvironmentName(), "QHOME" + name);
    }
  }
}

// --diagnostics-format takes the word of each form of the forms table,
// and --diagnostics-color its three words; without them, the first form
// (the catalogue's) and auto.
TEST_F(AppTest, DiagnosticFormAndColourWords) {
  const Parsed none = parse({});
  EXPECT_EQ(&none.options.diagnosticsForm(), &diagnosticForms().front());
  EXPECT_EQ(none.options.diagnosticsColour(), ColourChoice::Auto);
  size_t chosen = 0;
  for (const DiagnosticForm &form : diagnosticForms()) {
    if (form.word.empty())
      continue;
    exitCleanUp();
    const Parsed parsed = parse({"--diagnostics-format=" + std::string(form.word)});
    EXPECT_EQ(&parsed.options.diagnosticsForm(), &form) << form.word;
    EXPECT_EQ(parsed.messages, "");
    ++chosen;
  }
  EXPECT_EQ(chosen, diagnosticForms().size() - 1);
  const std::pair<std::string, ColourChoice> colours[] = {
      {"auto", ColourChoice::Auto},
      {"always", ColourChoice::Always},
      {"never", ColourChoice::Never},
  };
  for (const auto &[word, colour] : colours) {
    exitCleanUp();
    EXPECT_EQ(parse({"--diagnostics-color=" + word}).options.diagnosticsColour(), colour) << word;
  }
}

TEST_F(AppTest, MessageFileNameGoesToTheManager) {
  // The returned Options is dropped on purpose: this name is read from the shared manager.
  parse({"-GN", "shown.c"});
  EXPECT_EQ(messageManager().messageFileName(), "shown.c");
}

TEST_F(AppTest, PrologueOrderIsDefinesUndefinesVariablesIncludes) {
  const Parsed parsed =
      parse({"--include=b.h", "-sV", "-UX", "-DX", "--symbol=W=2", "-DY=3", "-UZ"});
  // The groups have a fixed order whatever the order of the words, and inside a group the command
  // line's order is kept; -s and --symbol share one group. As "#undef X" follows "#define X", X
  // ends up undefined although -UX was given before -DX.
  EXPECT_EQ(parsed.options.prologue(), "#define X 1\n#define Y 3\n#undef X\n#undef Z\n"
                                       "?variable V, 0x1\n?variable W, 2\n#include \"b.h\"\n");
}

TEST_F(AppTest, RuntimeTextHoldsEveryWord) {
  Options o;
  FilesRead read;
  o.appendRuntimeText("prog");
  o.parse({"-D", "X", "-o", "--", "-y.asm", "--", "-a.s", "-l"}, read);
  EXPECT_EQ(o.runtimeText(), "prog -D X -o -- -y.asm -- -a.s -l");
}

// Warnings drop the option they name.
TEST_F(AppTest, WarningsDropTheOption) {
  using Check = std::function<void(const Options &)>;
  struct Case {
    Words words;
    std::string messages;
    Check check;
  };
  const std::string w501 = "KOLMA-Warning-501 : Duplicate options '";
  const std::string w501End = "' have been specified, only the first option is valid\n";
  const std::string w503End = "' is ignored because list option is not given\n";
  // The option being applied is the one dropped, and the earlier one stays in force.
  auto w502 = [](const std::string &applied, const std::string &earlier) {
    return "KOLMA-Warning-502 : Option '" + applied + "' conflicts with '" + earlier +
           "', first option is valid\n";
  };
  // Order decides these cases. -mf before -l is ignored, since no list option has been seen yet.
  // With -UY and -DX both ahead of --disable-preprocess, there is a single warning, and it names
  // -D although -UY came first.
  const Case cases[] = {
      {{"-o", "a", "-o", "b"},
       w501 + "-o" + w501End,
       [](const Options &o) { EXPECT_EQ(o.outputFileName(), "a"); }},
      {{"-e", "e1", "-ee2"},
       w501 + "-e" + w501End,
       [](const Options &o) { EXPECT_EQ(o.errorFileName(), "e1"); }},
      {{"-V", "-V", "-$", "-$", "-g", "-g"},
       w501 + "-V" + w501End + w501 + "-$" + w501End + w501 + "-g" + w501End,
       [](const Options &) {}},
      {{"-T", "460", "-T", "350"},
       w501 + "-T" + w501End,
       [](const Options &o) { EXPECT_EQ(o.cpuId(), 3); }},
      {{"-l", "-mp", "5", "-mp", "6"},
       w501 + "-mp" + w501End,
       [](const Options &o) { EXPECT_EQ(o.pageLines(), 5); }},
      {{"-mf", "x.lst", "-l", "a.asm"},
       "KOLMA-Warning-503 : '-mf" + w503End,
       [](const Options &o) {
         // With -mf dropped, the list name is derived from the source: a.asm gives a.med.
         EXPECT_EQ(o.listFileName(), "a.med");
         EXPECT_FALSE(o.isSet(OptListName));
       }},
      {{"-mf", "x", "-mf", "y", "-ms", "-mp", "3", "-mw", "4"},
       "KOLMA-Warning-503 : '-mf" + w503End + "KOLMA-Warning-503 : '-mf" + w503End +
           "KOLMA-Warning-503 : '-ms" + w503End + "KOLMA-Warning-503 : '-mp" + w503End +
           "KOLMA-Warning-503 : '-mw" + w503End,
       [](const Options &o) { EXPECT_TRUE(givenIds(o).empty()); }},
      {{"--list-file-name=x", "--list-simple-history", "--list-page-line=3", "--list-page-width=4"},
       "KOLMA-Warning-503 : '--list-file-name" + w503End +
           "KOLMA-Warning-503 : '--list-simple-history" + w503End +
           "KOLMA-Warning-503 : '--list-page-line" + w503End +
           "KOLMA-Warning-503 : '--list-page-width" + w503End,
       [](const Options &o) { EXPECT_TRUE(givenIds(o).empty()); }},
      {{"-l", "--list"},
       w502("--list", "-l"),
       [](const Options &o) { EXPECT_FALSE(o.isSet(OptListLong)); }},
      {{"--list", "-l"},
       w502("-l", "--list"),
       [](const Options &o) { EXPECT_FALSE(o.isSet(OptList)); }},
      {{"-J", "--enable-multibyte=utf8"},
       w502("--enable-multibyte", "-J"),
       [](const Options &o) { EXPECT_EQ(o.characterCode(), CodeSjis); }},
      {{"-l", "-mf", "a", "--list-file-name=b"},
       w502("--list-file-name", "-mf"),
       [](const Options &o) { EXPECT_EQ(o.listFileName(), "a"); }},
      {{"-l", "--list-simple-history", "-ms"},
       w502("-ms", "--list-simple-history"),
       [](const Options &) {}},
      {{"-l", "--list-page-line=7", "-mp", "5"},
       w502("-mp", "--list-page-line"),
       [](const Options &o) { EXPECT_EQ(o.pageLines(), 7); }},
      {{"-l", "-mw", "7", "--list-page-width=5"},
       w502("--list-page-width", "-mw"),
       [](const Options &o) { EXPECT_EQ(o.pageWidth(), 7); }},
      {{"-Rle", "-Rbe"},
       w502("-Rbe", "-Rle"),
       [](const Options &o) { EXPECT_FALSE(o.isSet(OptBigEndian)); }},
      {{"-T", "460", "--cpu=350"},
       w502("--cpu", "-T"),
       [](const Options &o) { EXPECT_EQ(o.cpuId(), 3); }},
      {{"--disable-preprocess", "-DX", "-UY", "--include=a.h"},
       w502("-D", "--disable-preprocess") + w502("-U", "--disable-preprocess") +
           w502("--include", "--disable-preprocess"),
       [](const Options &o) { EXPECT_EQ(o.prologue(), ""); }},
      {{"-UY", "-DX", "--disable-preprocess"},
       w502("--disable-preprocess", "-D"),
       [](const Options &o) { EXPECT_FALSE(o.isSet(OptDisablePreprocess)); }},
      {{"-DX", "-DX", "-FPU", "-FPU", "-I", "a", "-Ia", "-sV", "-sV", "-UX", "-UX", "--include=a",
        "--include=a", "--symbol=V", "--symbol=V", "--no-identifier-limit",
        "--no-identifier-limit"},
       "",
       [](const Options &o) {
         // Repeatable options keep equal entries without a warning. The variable lines number four
         // because -sV and --symbol=V add two each.
         EXPECT_EQ(o.defineLines().size(), 2u);
         EXPECT_EQ(o.includeLines().size(), 2u);
         EXPECT_EQ(o.variableLines().size(), 4u);
       }},
  };
  for (const Case &c : cases) {
    exitCleanUp();
    SCOPED_TRACE(c.words.front());
    const Parsed parsed = parse(c.words);
    EXPECT_EQ(parsed.messages, c.messages);
    EXPECT_EQ(messageManager().exitStatus(), 0);
    c.check(parsed.options);
  }
}

// A bad command line ends the parse with its fatal message.
TEST_F(AppTest, FatalMessagesOfTheCommandLine) {
  struct Case {
    Words words;
    std::string expected;
  };
  const std::string longName(1025, 'n');
  const std::string limitName(1024, 'n');
  const Case cases[] = {
      {{"-X"}, "KOLMA-Fatal-001 : Invalid option '-X'\n"},
      {{"-lx"}, "KOLMA-Fatal-001 : Invalid option '-lx'\n"},
      {{"-msx"}, "KOLMA-Fatal-001 : Invalid option '-msx'\n"},
      {{"-fpu"}, "KOLMA-Fatal-002 : Unable to open option file pu\n"},
      {{"--bogus"}, "KOLMA-Fatal-001 : Invalid option '--bogus'\n"},
      {{"--cpu", "460"}, "KOLMA-Fatal-001 : Invalid option '--cpu'\n"},
      {{"--list=x"}, "KOLMA-Fatal-001 : Invalid option '--list=x'\n"},
      {{"--list-page"}, "KOLMA-Fatal-001 : Invalid option '--list-page'\n"},
      {{"-f", "/nonexistent/opts"},
       "KOLMA-Fatal-002 : Unable to open option file /nonexistent/opts\n"},
      {{"-f", "/"}, "KOLMA-Fatal-002 : Unable to open option file /\n"},
      {{"-D--"}, "KOLMA-Fatal-007 : Symbol not specified with '-D' option\n"},
      {{"-D", "--", "-X"}, "KOLMA-Fatal-007 : Symbol not specified with '-D' option\n"},
      {{"-D1X"}, "KOLMA-Fatal-007 : Symbol not specified with '-D' option\n"},
      {{"-D=1"}, "KOLMA-Fatal-007 : Symbol not specified with '-D' option\n"},
      {{"-DA$"}, "KOLMA-Fatal-007 : Symbol not specified with '-D' option\n"},
      {{"-D", ""}, "KOLMA-Fatal-007 : Symbol not specified with '-D' option\n"},
      {{"-DA\xE9"}, "KOLMA-Fatal-007 : Symbol not specified with '-D' option\n"},
      {{"-sV-x"}, "KOLMA-Fatal-007 : Symbol not specified with '-s' option\n"},
      {{"--symbol=1"}, "KOLMA-Fatal-007 : Symbol not specified with '--symbol' option\n"},
      {{"-l", "-mp", "0"}, "KOLMA-Fatal-008 : Invalid value used with '-mp' option\n"},
      {{"-l", "-mp", "x"}, "KOLMA-Fatal-008 : Invalid value used with '-mp' option\n"},
      {{"-l", "-mp", "65536"}, "KOLMA-Fatal-008 : Invalid value used with '-mp' option\n"},
      {{"-l", "-mp", "--", "-1"}, "KOLMA-Fatal-008 : Invalid value used with '-mp' option\n"},
      {{"-l", "-mp", "12H"}, "KOLMA-Fatal-008 : Invalid value used with '-mp' option\n"},
      {{"-l", "-mp", ""}, "KOLMA-Fatal-008 : Invalid value used with '-mp' option\n"},
      {{"-l", "-mw0x"}, "KOLMA-Fatal-008 : Invalid value used with '-mw' option\n"},
      {{"--list", "--list-page-width=0"},
       "KOLMA-Fatal-008 : Invalid value used with '--list-page-width' option\n"},
      {{"--list", "--list-page-line=1.5"},
       "KOLMA-Fatal-008 : Invalid value used with '--list-page-line' option\n"},
      {{"a.med", "-l"}, "KOLMA-Fatal-010 : Same filename a.med specified\n"},
      {{"a.s", "-o", "a.s"}, "KOLMA-Fatal-010 : Same filename a.s specified\n"},
      {{"a.s", "-e", "a.asm"}, "KOLMA-Fatal-010 : Same filename a.asm specified\n"},
      {{"a.s", "-l", "-mf", "x", "-e", "x"}, "KOLMA-Fatal-010 : Same filename x specified\n"},
      {{"-e", ""}, "KOLMA-Fatal-011 : Filename not specified with '-e' option\n"},
      {{"-f", ""}, "KOLMA-Fatal-011 : Filename not specified with '-f' option\n"},
      {{"-o", ""}, "KOLMA-Fatal-011 : Filename not specified with '-o' option\n"},
      {{"-l", "-mf", ""}, "KOLMA-Fatal-011 : Filename not specified with '-mf' option\n"},
      {{"--"}, "KOLMA-Fatal-012 : Source file not specified\n"},
      {{""}, "KOLMA-Fatal-012 : Source file not specified\n"},
      {{"--", ""}, "KOLMA-Fatal-012 : Source file not specified\n"},
      {{"-T", "9X"}, "KOLMA-Fatal-013 : Invalid CPU type 9X specified\n"},
      {{"-T", "16a"}, "KOLMA-Fatal-013 : Invalid CPU type 16a specified\n"},
      {{"--cpu=460 "}, "KOLMA-Fatal-013 : Invalid CPU type 460  specified\n"},
      {{"--base-number=2"}, "KOLMA-Fatal-014 : Invalid base number 2 specified\n"},
      {{"--base-number=HEX"}, "KOLMA-Fatal-014 : Invalid base number HEX specified\n"},
      {{"-e", longName}, "KOLMA-Fatal-015 : '-e' filename exceeds maximum limit\n"},
      {{"-f", longName}, "KOLMA-Fatal-015 : '-f' filename exceeds maximum limit\n"},
      {{"-GN" + longName}, "KOLMA-Fatal-015 : '-GN' filename exceeds maximum limit\n"},
      {{"-l", "-mf", longName}, "KOLMA-Fatal-015 : '-mf' filename exceeds maximum limit\n"},
      {{"--list", "--list-file-name=" + longName},
       "KOLMA-Fatal-015 : '--list-file-name' filename exceeds maximum limit\n"},
      {{"-I" + longName}, "KOLMA-Fatal-016 : '-I' path name exceeds maximum limit\n"},
      {{longName}, "KOLMA-Fatal-017 : Source filename exceeds maximum limit\n"},
      {{"a.s", "-o", longName}, "KOLMA-Fatal-018 : Output filename exceeds maximum limit\n"},
      {{limitName + ".s"}, "KOLMA-Fatal-017 : Source filename exceeds maximum limit\n"},
      {{limitName}, "KOLMA-Fatal-018 : Output filename exceeds maximum limit\n"},
      {{"--enable-multibyte=jis"}, "KOLMA-Fatal-019 : Invalid character code jis specified\n"},
      {{"-D"}, "KOLMA-Fatal-020 : The parameter of option '-D' is not specified\n"},
      {{"-D", "-X"}, "KOLMA-Fatal-020 : The parameter of option '-D' is not specified\n"},
      {{"-e", "--"}, "KOLMA-Fatal-020 : The parameter of option '-e' is not specified\n"},
      {{"-o", "-x", "a.s"}, "KOLMA-Fatal-020 : The parameter of option '-o' is not specified\n"},
      {{"--include="}, "KOLMA-Fatal-020 : The parameter of option '--include' is not specified\n"},
      {{"--include=\"\""},
       "KOLMA-Fatal-020 : The parameter of option '--include' is not specified\n"},
      {{"--cpu=''"}, "KOLMA-Fatal-020 : The parameter of option '--cpu' is not specified\n"},
      {{"--symbol='"}, "KOLMA-Fatal-020 : The parameter of option '--symbol' is not specified\n"},
      {{"a.s", "b.s"}, "KOLMA-Fatal-021 : Extra source file specified\n"},
      {{"a.s", "--", "b.s"}, "KOLMA-Fatal-021 : Extra source file specified\n"},
      {{"-", "-"}, "KOLMA-Fatal-021 : Extra source file specified\n"},
      {{"-", "-l"}, "KOLMA-Fatal-011 : Filename not specified with '-l' option\n"},
      {{"--list", "/dev/stdin"}, "KOLMA-Fatal-011 : Filename not specified with '--list' option\n"},
  };
  for (const Case &c : cases) {
    exitCleanUp();
    Options o;
    FilesRead read;
    EXPECT_EQ(raisedText([&] { o.parse(c.words, read); }), c.expected) << c.words.front();
  }
}

TEST_F(AppTest, ValuesStoredBeforeAFatalStayStored) {
  Options o;
  FilesRead read;
  EXPECT_NE(raisedText([&] { o.parse({"-DX", "-o", "out", "-Q", "-DY"}, read); }), "");
  EXPECT_EQ(o.defineLines(), Words{"#define X 1"});
  EXPECT_EQ(o.outputFileName(), "out");
}

TEST_F(AppTest, DerivedOutputAndListNames) {
  struct Case {
    std::string source, output, list;
  };
  const Case cases[] = {
      {"a.asm", "a.eas", "a.med"},      {"A.S", "A.asm", "A.med"},
      {"a.ASM", "a.asm", "a.med"},      {"a.mac", "a.asm", "a.med"},
      {"sub/a.s", "a.asm", "a.med"},    {"sub/a", "sub/a.asm", "sub/a.med"},
      {"/abs/x/a.s", "a.asm", "a.med"}, {"dir.x/a", "a.asm", "a.med"},
      {"a", "a.asm", "a.med"},          {"a.b.c", "a.b.asm", "a.b.med"},
      {"a.", "a.asm", "a.med"},         {"sub\\a.s", "sub\\a.asm", "sub\\a.med"},
      {".hidden", ".asm", ".med"},
  };
  for (const Case &c : cases) {
    exitCleanUp();
    const Parsed parsed = parse({"-l", "--", c.source});
    EXPECT_EQ(parsed.options.outputFileName(), c.output) << c.source;
    EXPECT_EQ(parsed.options.listFileName(), c.list) << c.source;
  }
  exitCleanUp();
  const Parsed given = parse({"a.s", "-o", "b.out", "-l", "-mf", "c.lst"});
  EXPECT_EQ(given.options.outputFileName(), "b.out");
  EXPECT_EQ(given.options.listFileName(), "c.lst");
  exitCleanUp();
  EXPECT_EQ(parse({"a.s"}).options.listFileName(), "");
  // Standard input ("-" or /dev/stdin) has no stem: its processed source
  // goes to standard output ("-") unless -o names a file.
  for (const char *standardInput : {"-", "/dev/stdin"}) {
    exitCleanUp();
    const Parsed piped = parse({"-l", "-mf", "a.med", standardInput});
    EXPECT_EQ(piped.options.outputFileName(), "-") << standardInput;
    EXPECT_TRUE(piped.options.sourceIsStandardInput());
    EXPECT_TRUE(piped.options.writesStandardOutput());
    exitCleanUp();
    EXPECT_EQ(parse({standardInput, "-o", "b.out"}).options.outputFileName(), "b.out");
  }
  exitCleanUp();
  const Parsed dashed = parse({"a.s", "-o", "-"});
  EXPECT_EQ(dashed.options.outputFileName(), "-");
  EXPECT_FALSE(dashed.options.sourceIsStandardInput());
  EXPECT_TRUE(dashed.options.writesStandardOutput());
  exitCleanUp();
  EXPECT_FALSE(parse({"a.s"}).options.writesStandardOutput());
}

TEST(FileNames, Split) {
  struct Case {
    std::string name, directory, stem, extension;
  };
  // The extension follows the last dot after the last slash, so a.b.c splits into a.b and c, and
  // the dot in d.x/a starts none. The stem loses its directory only if the name has a dot
  // somewhere: d.x/a gives a, but sub/a stays whole. A backslash is an ordinary character, and
  // /a.s has an empty directory.
  const Case cases[] = {
      {"a", "", "a", ""},           {"sub/a", "sub", "sub/a", ""}, {"a.s", "", "a", "s"},
      {"x/y/a.s", "x/y", "a", "s"}, {"d.x/a", "d.x", "a", ""},     {"a.b.c", "", "a.b", "c"},
      {"/a.s", "", "a", "s"},       {"b\\a.s", "", "b\\a", "s"},   {"", "", "", ""},
      {"sub/", "sub", "sub/", ""},
  };
  for (const Case &c : cases) {
    const FileNameParts parts = splitFileName(c.name);
    EXPECT_EQ(parts.directory, c.directory) << c.name;
    EXPECT_EQ(parts.stem, c.stem) << c.name;
    EXPECT_EQ(parts.extension, c.extension) << c.name;
  }
}

TEST(OptionFileWords, QuotingAndSeparators) {
  struct Case {
    std::string text;
    Words words;
  };
  // Blanks, tabs, LF and CR LF separate words, but a lone CR does not. Quotes join text without
  // ending the word, an empty pair yields no word, and a line end inside them becomes one space. A
  // backslash is special only right before a quote: in a\\"b c" the first one stays and the second
  // makes the quote literal, so the blank still splits the text into a\"b and c.
  const Case cases[] = {
      {"", {}},
      {" \t\n\r\n ", {}},
      {"-DX -l\na.s", {"-DX", "-l", "a.s"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a\rb"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"a\nb\"", {"a b"}},
      {"\"a\r\nb\"", {"a b"}},
      {"\"\" x \"\"", {"x"}},
      {"\\\"x\\\"", {"\"x\""}},
      {"\"say \\\"hi\\\"\"", {"say \"hi\""}},
      {"a\\b c\\", {"a\\b", "c\\"}},
      {"a\\\\\"b c\"", {"a\\\"b", "c"}},
      {"\"open  quote", {"open  quote"}},
      {"-D\"X=a b\"\t-o\tout", {"-DX=a b", "-o", "out"}},
      {"last", {"last"}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(splitOptionFileWords(c.text), c.words) << c.text;
}

// The line each word starts on: line feeds and carriage return + line feed
// end lines, a lone carriage return does not; a quoted word starts at its
// quote.
TEST(OptionFileWords, LineOfEachWord) {
  using Lines = std::vector<std::pair<std::string, int32_t>>;
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"-DX -l\na.s", {{"-DX", 1}, {"-l", 1}, {"a.s", 2}}},
      {"\n\r\n\n  x", {{"x", 4}}},
      {"a\rb\nc", {{"a\rb", 1}, {"c", 2}}},
      {"\n\"a\nb\" c", {{"a b", 2}, {"c", 3}}},
      {"\"\"\n x", {{"x", 2}}},
      {"-o\n\tout", {{"-o", 1}, {"out", 2}}},
  };
  for (const auto &[text, expected] : cases) {
    Lines lines;
    for (const OptionFileWord &word : splitOptionFileLines(text))
      lines.emplace_back(word.text, word.line);
    EXPECT_EQ(lines, expected) << text;
  }
}

TEST_F(AppTest, OptionFilesRunTheWordLoop) {
  test::ScratchDirectory scratch;
  const std::string inner = scratch.write("inner.opt", "-DB\r\n-I \"my dir\"\r\n");
  const std::string outer =
      scratch.write("outer.opt", "-DA -f " + inner + "\n-o out.asm \"src file.s\"\n");
  const std::string empty = scratch.write("empty.opt", "");
  Options o;
  FilesRead read;
  o.appendRuntimeText("prog");
  o.parse({"-f", outer, "-l", "-f" + empty}, read);
  EXPECT_EQ(o.defineLines(), (Words{"#define A 1", "#define B 1"}));
  EXPECT_EQ(o.includePaths(), Words{"my dir"});
  EXPECT_EQ(o.sourceFileName(), "src file.s");
  EXPECT_EQ(o.outputFileName(), "out.asm");
  EXPECT_EQ(o.listFileName(), "src file.med");
  EXPECT_EQ(o.optionFileNames(), (Words{outer, inner, empty}));
  EXPECT_EQ(o.runtimeText(), "prog -f " + outer + " (-DA -f " + inner +
                                 " (-DB -I my dir) -o out.asm src file.s) -l -f" + empty + " ()");
}

TEST_F(AppTest, OptionFileWarningsAreRecorded) {
  test::ScratchDirectory scratch;
  const std::string opts = scratch.write("w.opt", "-o a -o b");
  const Parsed parsed = parse({"-f", opts});
  EXPECT_EQ(parsed.messages, "KOLMA-Warning-501 : Duplicate options '-o' have been specified, "
                             "only the first option is valid\n");
  EXPECT_EQ(parsed.options.outputFileName(), "a");
}

TEST_F(AppTest, OptionFileNamedTwiceOrNamingItself) {
  test::ScratchDirectory scratch;
  const std::string plain = scratch.write("plain.opt", "-DX");
  const std::string self = scratch.file("self.opt");
  scratch.write("self.opt", "-DY -f " + self);
  const std::string otherSpelling = scratch.path() + "/./loop.opt";
  scratch.write("loop.opt", "-f " + otherSpelling);
  const std::string other = scratch.file("other.opt");
  const std::string link = scratch.file("link.opt");
  scratch.write("other.opt", "-DZ -f " + link);
  std::filesystem::create_symlink(other, link);

  struct Case {
    Words words;
    std::string name;
  };
  const Case cases[] = {
      {{"-f", plain, "-f", plain}, plain},
      {{"-f", self}, self},
      {{"-f", scratch.file("loop.opt")}, otherSpelling},
      {{"-f", other}, link},
      {{"a.s", "-e", plain, "-f", plain}, plain},
  };
  for (const Case &c : cases) {
    exitCleanUp();
    Options o;
    FilesRead read;
    EXPECT_EQ(raisedText([&] { o.parse(c.words, read); }),
              "KOLMA-Fatal-010 : Same filename " + c.name + " specified\n")
        << c.words.back();
  }
}

// Many option files: each is checked against the others once. They are
// named by one file (a chain as long would pass the nesting limit).
TEST_F(AppTest, ManyOptionFilesNamedByOne) {
  test::ScratchDirectory scratch;
  const int count = 300;
  std::string first = "-DS0 a.s";
  for (int i = 1; i < count; ++i) {
    scratch.write(std::to_string(i) + ".opt", "-DS" + std::to_string(i));
    first += " -f " + scratch.file(std::to_string(i) + ".opt");
  }
  scratch.write("0.opt", first);
  Options o;
  FilesRead read;
  o.parse({"-f", scratch.file("0.opt")}, read);
  EXPECT_EQ(o.defineLines().size(), static_cast<size_t>(count));
  EXPECT_EQ(o.optionFileNames().size(), static_cast<size_t>(count));
  EXPECT_EQ(o.sourceFileName(), "a.s");
}

} // namespace
} // namespace kolma
