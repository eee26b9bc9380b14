// The '?' pass run in-process over a text store: what the text holds
// afterwards, also when errors were recorded (a run writes no output then),
// where the lines of calls and loops come from, what is listed, and the
// operations the expander offers the built-in functions.
#include "macro/macro_processor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "arch/architecture.h"
#include "base/error.h"
#include "macro/macro_expander.h"
#include "symbols/symbol.h"
#include "text/text.h"

namespace kolma {
namespace {

struct RunResult {
  std::string text;     // the lines with a line number above 0, concatenated
  std::string messages; // every recorded message, formatted, in order
};

class MacroProcessorTest : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  static void reset() {
    releaseSymbols();
    clearMessages();
    destroyMessageManager();
    destroyArchitecture();
    clearTextRegistries();
    clearTokens();
  }

  // With a sink, no history is kept and the finished lines go to the sink.
  RunResult run(const std::string &source, bool restricted = false, LineSink *sink = nullptr) {
    createArchitecture(2);
    file_ = SourceFile::create("a.mac", 0);
    text_ = std::make_unique<Text>();
    text_->setMainFile(file_);
    StringSource input(source);
    TextScanner scanner(input, CodeSingleByte);
    text_->load(scanner, file_);
    PassSettings settings;
    settings.restrictedMacros = restricted;
    settings.keepHistory = sink == nullptr;
    try {
      runMacroProcessingPass(*text_, settings, sink);
    } catch (const RaisedMessage &raised) {
      messageManager().record(raised.message);
    }
    RunResult result;
    for (int32_t index = 0; index < text_->lineCount(); ++index)
      result.text += text_->lineAt(index)->sourceText();
    messageManager().collect(result.messages);
    return result;
  }

  SourceFile *file_ = nullptr;
  std::unique_ptr<Text> text_;
};

struct Case {
  const char *what;
  const char *source;
  const char *text;
  const char *messages;
  bool restricted = false; // as with --disable-macro-expand
};

const Case kCases[] = {
    {"a failed directive stays as written", "?set(X 1)\n  next\n", "?set(X 1)\n  next\n",
     "a.mac 1 : KOLMA-Error-240 : Syntax error\n"},
    {"a stray keyword stays as written", "?endif\n?endm\n", "?endif\n?endm\n",
     "a.mac 1 : KOLMA-Error-337 : '?endif' without '?if'\n"
     "a.mac 2 : KOLMA-Error-240 : Syntax error\n"},
    {"an error keeps the edits made before it on its line", "?set(N, 1)\n  ?N ?bad ?N\n  ?N\n",
     "\n  1 ?bad ?N\n  1\n",
     "a.mac 2 : KOLMA-Error-345 : Unexpected identifier bad is specified after the trigger "
     "character\n"},
    {"an error in a body keeps its line and drops the lines after it",
     "?macro M\n  a\n  b ?bad\n  c\n?endm\n  M\n  after\n", "\n  a\n  b ?bad\n  after\n",
     "a.mac 6 : KOLMA-Error-345 : Unexpected identifier bad is specified after the trigger "
     "character\n"},
    {"an error in an iteration keeps the iterations before it",
     "?set(I, 0)\n?repeat(3)\n?set(I, ?I + 1)\n  i ?I\n?if(?I == 2)\n  ?bad\n?endif\n?endr\n",
     "\n\n  i 1\n\n\n\n\n  i 2\n\n  ?bad\n",
     "a.mac 8 : KOLMA-Error-345 : Unexpected identifier bad is specified after the trigger "
     "character\n"},
    {"a condition error of ?if in a body ends the body",
     "?macro M\n  a\n?if(1/0)\n  b\n?endif\n  c\n?endm\n  M\n", "\n  a\n?if(1/0)\n",
     "a.mac 8 : KOLMA-Error-243 : Division/Remainder by zero\n"},
    {"a failed definition stays as written and is read no further", "?macro if\n  ?x\n?endm\n",
     "?macro if\n  ?x\n?endm\n", "a.mac 1 : KOLMA-Error-322 : 'if' is a reserved word\n"},
    {"a nested definition leaves the outer one as written", "?macro A\n@B {\n}\n?endm\n",
     "?macro A\n@B {\n}\n?endm\n",
     "a.mac 2 : KOLMA-Error-346 : Function macro definition cannot be nested\n"},
    {"a failed ?while condition leaves the loop's lines",
     "?set(N, 2)\n?while(10 / ?N)\n?set(N, ?N - 2)\n  x\n?endw\n",
     "\n?while(10 / ?N)\n?set(N, ?N - 2)\n  x\n?endw\n",
     "a.mac 2 : KOLMA-Error-243 : Division/Remainder by zero\n"},
    {"a failed ?repeat count leaves the loop's lines", "?repeat(70000)\n  x\n?endr\n",
     "?repeat(70000)\n  x\n?endr\n",
     "a.mac 1 : KOLMA-Error-331 : Repeat value 70000 out of range\n"},
    {"a one-line ?define whose header goes on blanks both lines", "?define(A)\n(a)\n  ?A\n",
     "\n\n  a\n", ""},
    {"a reference to nothing joins the rest of its line", "?assign(E, F)()\n  a?E b ?F\n",
     "\n  a b \n", ""},
    {"a call that leaves no line leaves one empty line", "?macro M\n?set(X, 1)\n?endm\n  M\n  x\n",
     "\n\n  x\n", ""},
    {"the call line's comment goes to the first line", "?macro M\n  a\n  b\n?endm\n  M ; c\n",
     "\n  a; c\n  b\n", ""},
    {"--disable-macro-expand lasts until a ?restrict_macro block ends",
     "?macro M\n  m\n?endm\n  M\n?restrict_macro\n  M\n?endres\n  M\n", "\n  M\n\n  M\n\n  m\n",
     "a.mac 5 : KOLMA-Error-338 : '?restrict_macro' has already been specified\n", true},
};

TEST_F(MacroProcessorTest, TextAndMessagesOfEachCase) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const RunResult result = run(c.source, c.restricted);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.messages, c.messages);
    reset();
  }
}

// Takes the lines' source text, as the processed source has it.
struct RecordingSink : LineSink {
  void takeLine(const LineBuffer &line) override {
    text += line.sourceText();
    ++lines;
  }
  std::string text;
  int32_t lines = 0;
};

// Lines handed over while the pass runs, and the lines left in the text
// after it, make the text of a pass that keeps every line: across calls,
// loops, a long ?if group (handed over only once it is closed), messages on
// late lines and a ?exit on the top level (which ends nothing there).
TEST_F(MacroProcessorTest, FinishedLinesGoToTheSinkAsThePassRuns) {
  std::string source = "?macro M a labels L\n?L: ld ?a\n?endm\n";
  for (int i = 0; i < 300; ++i)
    source.append("  M r").append(std::to_string(i % 7)).append("\n");
  source += "?repeat(300)\n  x ?eval(1+1)\n?endr\n?if(1)\n";
  for (int i = 0; i < 400; ++i)
    source.append("  y ?eval(").append(std::to_string(i)).append(")\n");
  source += "?endif\n  z ?eval(4294967296)\n  ?nosuch\n?exit\n  ?left\n";
  const RunResult kept = run(source);
  reset();
  RecordingSink sink;
  const RunResult handed = run(source, false, &sink);
  EXPECT_GT(sink.lines, 900);
  EXPECT_LT(text_->lineCount(), 100);
  EXPECT_EQ(sink.text + handed.text, kept.text);
  EXPECT_EQ(handed.messages, kept.messages);
  EXPECT_EQ(handed.messages,
            "a.mac 709 : KOLMA-Warning-540 : Expression greater than 32bit length, excess ignored\n"
            "a.mac 710 : KOLMA-Error-345 : Unexpected identifier nosuch is specified after the "
            "trigger character\n"
            "a.mac 712 : KOLMA-Error-345 : Unexpected identifier left is specified after the "
            "trigger character\n");
}

TEST_F(MacroProcessorTest, CallLinesCarryTheCallLinesPlaceAndHistory) {
  run("?macro M\n  a\n  b\n?endm\n\n  M\n");
  ASSERT_EQ(text_->lineCount(), 4);
  for (int32_t index : {2, 3}) {
    const LineBuffer *line = text_->lineAt(index);
    EXPECT_EQ(line->file(), file_);
    EXPECT_EQ(line->lineNumber(), 6);
    EXPECT_EQ(line->depth(), 1);
    EXPECT_EQ(line->sourceLength(), 3);
  }
  ASSERT_EQ(text_->lineAt(2)->history().size(), 1u);
  EXPECT_EQ(text_->lineAt(2)->history().front()->text(), "  M\n");
  // The definition became one empty line that holds its lines as history.
  EXPECT_EQ(text_->lineAt(0)->text(), "\n");
  EXPECT_EQ(text_->lineAt(0)->history().size(), 4u);
}

TEST_F(MacroProcessorTest, LoopLinesAreClonesNumberedLikeTheEndLine) {
  run("?repeat(2)\n  x\n?endr\n");
  ASSERT_EQ(text_->lineCount(), 2);
  const LineBuffer *first = text_->lineAt(0);
  const LineBuffer *second = text_->lineAt(1);
  EXPECT_EQ(first->lineNumber(), 3);
  EXPECT_EQ(second->lineNumber(), 3);
  EXPECT_EQ(first->depth(), 1);
  EXPECT_EQ(first->sourceLength(), 5); // the length of "?endr"
  ASSERT_NE(first->origin(), nullptr);
  EXPECT_EQ(first->origin(), second->origin());
  EXPECT_EQ(first->origin()->text(), "  x\n");
  EXPECT_EQ(first->origin()->lineNumber(), 2);
  // The loop's three lines hang under the first line of its output.
  EXPECT_EQ(first->history().size(), 3u);
}

TEST_F(MacroProcessorTest, DefinitionsAndVariablesAreListedOnceOutsideBodies) {
  run("?macro M\n?set(INNER, 1)\n?endm\n?set(X, 1)\n?repeat(2)\n?assign(A, B)(a)\n?endr\n  M\n");
  EXPECT_EQ(file_->listing(), "    1     ?macro M\n"
                              "    2     ?set(INNER, 1)\n"
                              "    3     ?endm\n"
                              "    4     ?set(X, 1)\n"
                              "    6     ?assign(A, B)(a)\n");
}

// Each reference is one edit of its line, so the line's history holds every
// step; a line with more than 16 references is replaced in one edit.
TEST_F(MacroProcessorTest, ReferencesEditTheirLineOneByOneUpToSixteen) {
  std::string many;
  for (int i = 0; i < 17; ++i)
    many += "?N ";
  run("?set(N, 1)\nx ?N ?N\nx " + many + "\n");
  auto historyDepth = [this](int32_t index) {
    int depth = 0;
    for (const LineBuffer *line = text_->lineAt(index); !line->history().empty();
         line = line->history().front())
      ++depth;
    return depth;
  };
  EXPECT_EQ(text_->lineAt(1)->text(), "x 1 1\n");
  EXPECT_EQ(historyDepth(1), 2);
  EXPECT_EQ(text_->lineAt(2)->text().substr(0, 8), "x 1 1 1 ");
  EXPECT_EQ(historyDepth(2), 1);
  EXPECT_EQ(text_->lineAt(2)->history().front()->text(), "x " + many + "\n");
}

// The operations a built-in function asks of the expander.
class MacroHostTest : public MacroProcessorTest {
protected:
  void SetUp() override {
    MacroProcessorTest::SetUp();
    createArchitecture(2);
    symbols_.addMacroProcessorReservedWords();
    symbols_.add(makeVariable("N", 5));
    symbols_.add(makeObject("R", tokensOf("?N+1")));
    state_.trigger = questionToken();
  }

  static TokenVector tokensOf(const std::string &text) { return scanTokens(text, CodeSingleByte); }
  static std::string textOf(const TokenVector &tokens) {
    std::string text;
    for (const Token *token : tokens)
      text += token->text();
    return text;
  }

  PassSettings settings_;
  MacroProcessSymbolTable symbols_;
  MacroProcessSymbolTable active_;
  LevelState state_;
};

TEST_F(MacroHostTest, ExpandsEvaluatesAndTurnsIntoText) {
  MacroProcessExpander host(settings_, symbols_, active_, state_, nullptr);
  EXPECT_EQ(textOf(host.expandTokens(tokensOf("a ?N ?R b"))), "a 5 5+1 b");
  EXPECT_EQ(host.evaluate(tokensOf("?R * 2")), 7); // 5+1*2: the text is replaced
  TokenVector textTokens;
  EXPECT_EQ(host.expandToText(tokensOf(" \"?N and ?R\" "), textTokens), "5 and 5+1");
  EXPECT_EQ(textOf(textTokens), "5 and 5+1");
  EXPECT_EQ(host.expandToText(tokensOf("\"a\" \"b\""), textTokens), "\"a\" \"b\"");
  EXPECT_TRUE(active_.empty());
  EXPECT_FALSE(host.inMacroBody());
  EXPECT_EQ(host.numberBase(), BaseDecimal);
}

TEST_F(MacroHostTest, ThePreviousLineDecidesTheDelaySlot) {
  // The first token other than a blank, as the line-head expander takes it.
  auto headOf = [](const std::string &text) -> const Token * {
    for (const Token *token : tokensOf(text))
      if (!token->is(TokenKind::Blank))
        return token;
    return nullptr;
  };
  const struct {
    const char *previous;
    bool branch;
  } cases[] = {
      {"  jal func\n", true},
      {"bne r1, r2, l\n", true},
      {"l: jal func\n", false},
      {"  addi r1, r1, 1\n", false},
      {"\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.previous);
    MacroProcessExpander host(settings_, symbols_, active_, state_, headOf(c.previous));
    EXPECT_EQ(host.previousIsBranch(), c.branch);
  }
  MacroProcessExpander first(settings_, symbols_, active_, state_, nullptr);
  EXPECT_FALSE(first.previousIsBranch());
}

} // namespace
} // namespace kolma
