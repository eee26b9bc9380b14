// The '#' pass run in-process over a text store: what the text holds
// afterwards (including lines that failed and the expansion history) and
// which messages were recorded.
#include "preprocess/preprocessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arch/architecture.h"
#include "base/error.h"
#include "base/files_read.h"
#include "preprocess/include_search.h"
#include "symbols/symbol.h"
#include "text/text.h"

namespace kolma {
namespace {

struct RunResult {
  std::string text;     // the lines with a line number above 0, concatenated
  std::string messages; // every recorded message, formatted, in order
};

class PreprocessorTest : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    reset();
    // The error code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    if (!scratch_.empty())
      std::filesystem::remove_all(scratch_, ignored);
  }

  // Puts the state that outlives a run back to empty: symbols, messages, architecture, text
  // registries, tokens and the two home variables. Without it, a macro defined in one run could
  // still be known in the next. The tests read text_ before they call this, not after.
  static void reset() {
    releaseSymbols();
    clearMessages();
    destroyMessageManager();
    destroyArchitecture();
    clearTextRegistries();
    clearTokens();
    unsetenv("QHOME");
    unsetenv("QHOME16A");
  }

  // The settings that the command-line words of a run would give the pass:
  // -l and --list record every rescanning level unless -ms is given too;
  // -I adds an include folder.
  static PassSettings settingsOf(const std::vector<std::string> &words) {
    PassSettings settings;
    settings.cpuEnvironmentName = "QHOME16A";
    bool list = false;
    bool simple = false;
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "-l" || words[i] == "--list")
        list = true;
      else if (words[i] == "-ms")
        simple = true;
      else if (words[i] == "-I" && i + 1 < words.size())
        settings.includePaths.push_back(words[++i]);
    }
    // No words give a simple history, -l alone gives the full one, and -l with -ms gives the
    // simple one again.
    settings.simpleHistory = simple || !list;
    return settings;
  }

  // Reads the source (named `name`, with `path` as its opened path) and runs
  // the pass with the settings of the words, as a run does.
  RunResult run(const std::string &source, const std::vector<std::string> &words = {},
                const std::string &name = "a.mac", const std::string &path = "") {
    createArchitecture(2);
    SourceFile *file = SourceFile::create(name, 0);
    file->setPath(path);
    text_ = std::make_unique<Text>();
    text_->setMainFile(file);
    StringSource input(source);
    TextScanner scanner(input, CodeSingleByte);
    text_->load(scanner, file);
    const PassSettings settings = settingsOf(words);
    try {
      runPreprocessingPass(*text_, scanner.lineCount(), settings, filesRead_);
    } catch (const RaisedMessage &raised) {
      messageManager().record(raised.message);
    }
    RunResult result;
    for (int32_t index = 0; index < text_->lineCount(); ++index)
      result.text += text_->lineAt(index)->sourceText();
    messageManager().collect(result.messages);
    return result;
  }

  // A scratch directory for include files.
  std::string scratch() {
    // The directory is made on first use and then shared by the whole test; mkdtemp replaces the X
    // characters in the pattern itself.
    if (scratch_.empty()) {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "kolma-pp-test-XXXXXX").string();
      if (mkdtemp(pattern.data()) != nullptr)
        scratch_ = pattern;
    }
    return scratch_;
  }
  std::string write(const std::string &name, const std::string &contents) {
    const std::string path = scratch() + "/" + name;
    // The name may contain folders, as in "sub/b.h", so they are made first; the binary mode below
    // keeps line feeds as given.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  // The number of history levels under the line: 0 for an untouched line.
  int historyDepth(int32_t index) const {
    int depth = 0;
    // The front of a line's history is the line as it was before the last edit, so following it
    // leads back to the line as read.
    for (const LineBuffer *line = text_->lineAt(index); !line->history().empty();
         line = line->history().front())
      ++depth;
    return depth;
  }

  std::unique_ptr<Text> text_;
  // The files the pass read (the run's record).
  FilesRead filesRead_;
  std::string scratch_;
};

struct Case {
  const char *what;
  const char *source;
  // The expected text keeps one line for each source line: directives that worked and skipped
  // lines leave an empty one, while a failed directive stays as written. In the last case W(r1)
  // becomes OP(r1, R(7)) and then "add r1,  r7" with two blanks, one from the body of OP and one
  // from the front of its second argument.
  const char *text;
  const char *messages;
};

// Every case is run with a simple history and with a list file: the text and
// the messages must be the same in both modes.
const Case kCases[] = {
    {"directive lines become empty lines", "#define X 1\nX\n#undef X\nX\n", "\n1\n\nX\n", ""},
    {"a # not first never starts a directive", "#define X 1\na # define X 2\n",
     "\na # define 1 2\n", ""},
    {"# and an unknown word is an ordinary line", "#define X 1\n  # pragma X\n", "\n  # pragma 1\n",
     ""},
    {"# and a number is an ordinary line", "# 12 \"x\"\n", "# 12 \"x\"\n", ""},
    {"a failed directive stays and the next line is processed", "#define X 1\n#undef 5\nX\n",
     "\n#undef 5\n1\n", "a.mac 2 : KOLMA-Error-288 : '#undef' expect an identifier\n"},
    {"an error keeps the edits made before it on its line",
     "#define A 1\n#define F(x) x\nA F G A\nA\n", "\n\n1 F G A\n1\n",
     "a.mac 3 : KOLMA-Error-240 : Syntax error\n"},
    {"arguments that continue on the next line", "#define F(x) x\nF(1,\n2)\n", "\nF(1,\n2)\n",
     "a.mac 2 : KOLMA-Error-289 : Unexpected end of line\n"},
    {"skipped lines become empty lines", "#if 0\na\n#define X 1\n#endif\nX\n", "\n\n\n\nX\n", ""},
    {"a condition error skips the whole construct",
     "#if 1 / 0\na\n#elif 1\nb\n#else\nc\n#endif\nd\n", "\n\n\n\n\n\n\nd\n",
     "a.mac 1 : KOLMA-Error-243 : Division/Remainder by zero\n"},
    {"an elif condition error skips the rest", "#if 0\na\n#elif (\nb\n#else\nc\n#endif\n",
     "\n\n\n\n\n\n\n", "a.mac 3 : KOLMA-Error-246 : Illegal expression\n"},
    {"#error stays in the text", "#define V 3\n#error bad V\nV\n", "\n#error bad V\n3\n",
     "a.mac 2 : KOLMA-Error-285 : #error : bad 3\n"},
    {"F(F(1))", "#define F(x) x\nF(F(1))\n", "\nF(1)\n", ""},
    {"mutual recursion stops", "#define A B\n#define B A\nA B\n", "\n\nA B\n", ""},
    {"the end comment stays with its line", "#define X 1\nX ; note\n", "\n1 ; note\n", ""},
    {"an expansion to nothing", "#define E\n[E]\n", "\n[]\n", ""},
    {"nested function-like calls with macro arguments",
     "#define R(n) r##n\n#define OP(a, b) add a, b\n#define W(x) OP(x, R(7))\nW(r1)\n",
     "\n\n\nadd r1,  r7\n", ""},
};

TEST_F(PreprocessorTest, TextAndMessagesOfEachCaseInBothHistoryModes) {
  for (const Case &c : kCases) {
    for (const bool withList : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (withList ? " (with -l)" : " (simple)"));
      const RunResult result =
          run(c.source, withList ? std::vector<std::string>{"-l"} : std::vector<std::string>{});
      EXPECT_EQ(result.text, c.text);
      EXPECT_EQ(result.messages, c.messages);
      // Each mode of each case starts without the macros and messages of the one before.
      reset();
    }
  }
}

// A leads to B, C and then 1, but the three replacements of this one call are stored as a single
// edit, so the depth is 1. The words -l -ms must behave like no words at all.
TEST_F(PreprocessorTest, SimpleHistoryRecordsOneEditPerCall) {
  const char *source = "#define C 1\n#define B C\n#define A B\nA\n";
  const RunResult simple = run(source);
  EXPECT_EQ(simple.text, "\n\n\n1\n");
  EXPECT_EQ(historyDepth(3), 1);
  reset();
  const RunResult explicitSimple = run(source, {"-l", "-ms"});
  EXPECT_EQ(explicitSimple.text, "\n\n\n1\n");
  EXPECT_EQ(historyDepth(3), 1);
}

TEST_F(PreprocessorTest, ListHistoryRecordsEveryRescanningLevel) {
  const RunResult result = run("#define C 1\n#define B C\n#define A B\nA\n", {"-l"});
  EXPECT_EQ(result.text, "\n\n\n1\n");
  EXPECT_EQ(historyDepth(3), 3); // A, then B, then C
  const LineBuffer *line = text_->lineAt(3);
  // The history runs backwards from "1": its front is the line before C was replaced, and the
  // front of that is the line before B was replaced.
  EXPECT_EQ(line->history().front()->text(), "C\n");
  EXPECT_EQ(line->history().front()->history().front()->text(), "B\n");
}

// T becomes G with no argument list behind it. In the simple mode G is left as a plain name, while
// with a list the replacement is rescanned as part of the line, where a function-like name without
// '(' is a syntax error.
TEST_F(PreprocessorTest, TrailingFunctionNameDependsOnTheHistoryMode) {
  const char *source = "#define G(x) x\n#define T G\nT\n";
  EXPECT_EQ(run(source).text, "\n\nG\n");
  reset();
  const RunResult listed = run(source, {"--list"});
  EXPECT_EQ(listed.messages, "a.mac 3 : KOLMA-Error-240 : Syntax error\n");
}

TEST_F(PreprocessorTest, ErrorInsideARescannedReplacementAbandonsOnlyThatReplacement) {
  // With a list file the replacement of T is rescanned in the text by the
  // rules of ordinary lines: G without '(' is an error there, which drops
  // the rest of T's replacement; the line goes on after it.
  const char *source = "#define G(x) x\n#define A 1\n#define T G + A\nT 2 A\n";
  const RunResult listed = run(source, {"-l"});
  // T 2 A first becomes G + A 2 A. The error at G leaves the A inside the replacement alone, but
  // the A after it is still expanded to 1.
  EXPECT_EQ(listed.text, "\n\n\nG + A 2 1\n");
  EXPECT_EQ(listed.messages, "a.mac 4 : KOLMA-Error-240 : Syntax error\n");
  reset();
  const RunResult simple = run(source);
  // The blanks between a function-like name and what follows it are read
  // while looking for its arguments and are not given back.
  EXPECT_EQ(simple.text, "\n\n\nG+ 1 2 1\n");
  EXPECT_EQ(simple.messages, "");
}

// Each macro names the next, so a rescan that called itself for each level would be 60000 calls
// deep. F puts the chain inside a function-like replacement and the last M1 stands alone: F(1)
// gives "M1 1", then "end 1", and M1 gives the second "end".
TEST_F(PreprocessorTest, LongMacroChainsDoNotExhaustTheStack) {
  constexpr int kChain = 60000;
  std::string source;
  for (int i = 1; i < kChain; ++i)
    source += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
  source += "#define M" + std::to_string(kChain) + " end\n#define F(x) M1 x\nF(1) M1\n";
  for (const bool withList : {false, true}) {
    SCOPED_TRACE(withList ? "with -l" : "simple");
    const RunResult result =
        run(source, withList ? std::vector<std::string>{"-l"} : std::vector<std::string>{});
    EXPECT_EQ(result.messages, "");
    EXPECT_EQ(text_->lineAt(text_->lineCount() - 1)->text(), "end 1 end\n");
    reset();
  }
}

// A missing #endif is reported on the last line read, here 2, not on the line of its #if. The word
// define is reserved, so it does not count as an identifier after #ifdef.
TEST_F(PreprocessorTest, FatalMessagesCarryTheirLine) {
  EXPECT_EQ(run("a\n#endif\n").messages, "a.mac 2 : KOLMA-Fatal-086 : Unexpected '#endif'\n");
  reset();
  EXPECT_EQ(run("#if 1\na\n").messages, "a.mac 2 : KOLMA-Fatal-080 : '#endif' expected\n");
  reset();
  EXPECT_EQ(run("#ifdef define\n#endif\n").messages,
            "a.mac 1 : KOLMA-Fatal-081 : '#ifdef/#ifndef' expects an identifier\n");
}

TEST_F(PreprocessorTest, IncludedLinesKeepTheirFileAndNumber) {
  write("sub/b.h", "#define B 2\nb1 B\nb2\n");
  const std::string main = write("a.mac", "#include \"sub/b.h\"\nafter B\n");
  const RunResult result = run("#include \"sub/b.h\"\nafter B\n", {}, "a.mac", main);
  EXPECT_EQ(result.messages, "");
  EXPECT_EQ(result.text, "\nb1 2\nb2\nafter 2\n");
  ASSERT_EQ(text_->lineCount(), 4);
  const SourceFile *mainFile = text_->lineAt(3)->file();
  const SourceFile *included = text_->lineAt(1)->file();
  EXPECT_EQ(included->name(), "sub/b.h");
  EXPECT_EQ(included->path(), scratch() + "/sub/b.h");
  EXPECT_EQ(included->level(), 1);
  ASSERT_EQ(mainFile->children().size(), 1u);
  EXPECT_EQ(mainFile->children().front(), included);
  // The include joined the files the run read, as it was found.
  EXPECT_EQ(filesRead_.sourceFiles(), std::vector<std::string>{scratch() + "/sub/b.h"});
  EXPECT_EQ(text_->lineAt(1)->lineNumber(), 2);
  EXPECT_EQ(text_->lineAt(2)->lineNumber(), 3);
  EXPECT_EQ(text_->lineAt(3)->lineNumber(), 2);
  EXPECT_EQ(text_->lineAt(3)->file(), mainFile);
}

// Without an added line feed, c2 and next would run together into one line.
TEST_F(PreprocessorTest, IncludedFileWithoutFinalLineFeedEndsItsLastLine) {
  write("c.h", "c1\nc2");
  const std::string main = write("a.mac", "");
  EXPECT_EQ(run("#include \"c.h\"\nnext\n", {}, "a.mac", main).text, "c1\nc2\nnext\n");
}

// One search situation: which files exist, which folders and homes are set, and how the directive
// is written. Files listed after the first are there to lose against it.
struct SearchCase {
  const char *what;
  const char *directive;
  std::vector<const char *> files;              // the first one is the one found
  std::vector<const char *> includeDirectories; // -I, in order
  const char *cpuHome;                          // QHOME16A, or null
  const char *home;                             // QHOME, or null
};

TEST_F(PreprocessorTest, IncludeSearchOrder) {
  const SearchCase cases[] = {
      {"quoted: including file's directory first",
       "#include \"x.h\"",
       {"src/x.h", "inc/x.h", "cpuhome/include/x.h", "home/include/x.h"},
       {"inc"},
       "cpuhome",
       "home"},
      {"angle: never the including file's directory",
       "#include <x.h>",
       {"inc/x.h", "src/x.h", "cpuhome/include/x.h"},
       {"inc"},
       "cpuhome",
       "home"},
      {"-I directories in order",
       "#include <x.h>",
       {"inc2/x.h", "inc3/x.h"},
       {"inc1", "inc2", "inc3"},
       nullptr,
       nullptr},
      {"the CPU home before QHOME",
       "#include \"x.h\"",
       {"cpuhome/include/x.h", "home/include/x.h"},
       {},
       "cpuhome",
       "home"},
      {"QHOME last", "#include <x.h>", {"home/include/x.h"}, {}, nullptr, "home"},
      {"an unset home leaves include relative",
       "#include <x.h>",
       {"include/x.h"},
       {},
       nullptr,
       nullptr},
  };
  for (const SearchCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = scratch();
    // The last case expects "include/x.h" to be found from the current directory, so this must be
    // the root the files are written under.
    std::filesystem::current_path(root);
    // Each file contains its own relative path, so the resulting text tells which one was opened.
    for (const char *file : c.files)
      write(file, std::string("from ") + file + "\n");
    if (c.cpuHome != nullptr)
      setenv("QHOME16A", (root + "/" + c.cpuHome).c_str(), 1);
    if (c.home != nullptr)
      setenv("QHOME", (root + "/" + c.home).c_str(), 1);
    // The main file lies in src, which makes src/x.h the candidate beside it: the quoted form
    // takes it, and the angle form passes it over for inc/x.h.
    const std::string main = write("src/main.mac", "");
    std::vector<std::string> words;
    for (const char *directory : c.includeDirectories) {
      words.push_back("-I");
      words.push_back(root + "/" + directory);
    }
    const RunResult result = run(std::string(c.directive) + "\n", words, main, main);
    EXPECT_EQ(result.messages, "");
    EXPECT_EQ(result.text, std::string("from ") + c.files.front() + "\n");
    // Also unsets both home variables, so a case with a null home does not inherit one from the
    // case before.
    reset();
    // The process leaves the root before it is deleted. The empty root is made again because
    // scratch() keeps handing out the same path.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
  }
}

// The blanks inside the angle brackets belong to the name, hence the two blanks before no.h and
// the one after it. The message starts with the full path because that is also passed as the
// file's name.
TEST_F(PreprocessorTest, IncludeFileNotFoundNamesTheFileAsWritten) {
  const std::string main = write("a.mac", "");
  EXPECT_EQ(run("#include < no.h >\n", {}, main, main).messages,
            main + " 1 : KOLMA-Fatal-085 : Unable to open include file  no.h \n");
}

// A file directly under the root keeps "/" as its directory, while a bare name has an empty one.
// Joining to an empty directory adds no slash, so the result stays relative instead of pointing to
// the root.
TEST(IncludePaths, DirectoryAndJoin) {
  EXPECT_EQ(directoryOf("/a/b/c.h"), "/a/b");
  EXPECT_EQ(directoryOf("c.h"), "");
  EXPECT_EQ(directoryOf("/c.h"), "/");
  EXPECT_EQ(joinPath("", "x.h"), "x.h");
  EXPECT_EQ(joinPath("/a/", "x.h"), "/a/x.h");
  EXPECT_EQ(joinPath("/a", "x.h"), "/a/x.h");
  EXPECT_EQ(joinPath("", "include"), "include");
}

} // namespace
} // namespace kolma
