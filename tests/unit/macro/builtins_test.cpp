// The built-in functions of the macro processor, driven through runBuiltin
// the way the expander drives them: the keyword has been read, the reader
// holds the rest of the line, and a host expands and evaluates.
//
// The fake host expands "?N" to 5 and "?W" to "a b", and runs a nested
// built-in reference through runBuiltin again, as the expander does. Its
// expandToText follows the string-literal rule of the real one. Every case
// is run with the error file open, so that user messages are listed too,
// and with standard output and standard error captured.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "arch/architecture.h"
#include "base/error.h"
#include "expr/evaluator.h"
#include "macro/builtin_host.h"
#include "support/test_support.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "text/parsing_framework.h"
#include "text/token_stream.h"

namespace kolma::test {
namespace {

using testing::textOf;
using testing::tokensOf;

// A host that does what the expander does, on a small scale.
class FakeHost : public BuiltinHost {
public:
  FakeHost(const SymbolTable &table, BaseCode base, const char *previousLine)
      : table_(table), base_(base), previousLine_(previousLine) {}

  TokenVector expandTokens(const TokenVector &tokens) override {
    TokenBuffer buffer(tokens);
    TokenStreamParsingFramework reader(buffer);
    TokenVector output;
    for (const Token *token = reader.next(); token != nullptr; token = reader.next()) {
      if (!token->is(TokenKind::Question)) {
        output.push_back(token);
        continue;
      }
      const Token *name = reader.nextNonBlank();
      TokenVector replacement = replacementOf(name, reader);
      output.insert(output.end(), replacement.begin(), replacement.end());
    }
    return output;
  }

  std::string expandToText(const TokenVector &tokens, TokenVector &textTokens) override {
    TokenVector expanded = expandTokens(tokens);
    TokenVector nonBlank;
    for (const Token *token : expanded)
      if (!token->is(TokenKind::Blank))
        nonBlank.push_back(token);
    if (nonBlank.size() == 1 && nonBlank[0]->is(TokenKind::String)) {
      const std::string &literal = nonBlank[0]->text();
      expanded = expandTokens(tokensOf(literal.substr(1, literal.size() - 2)));
    }
    const std::string text = textOf(expanded);
    textTokens = tokensOf(text);
    return text;
  }

  int64_t evaluate(const TokenVector &tokens) override {
    TokenBuffer buffer(expandTokens(tokens));
    MacroprocessExpressionEvaluator evaluator(buffer);
    return evaluator.evaluate();
  }

  bool inMacroBody() const override { return previousLine_ != nullptr; }

  // As the processor decides it: the previous body line starts with a
  // mnemonic of the CPU's delay-slot list.
  bool previousIsBranch() const override {
    if (previousLine_ == nullptr)
      return false;
    TokenBuffer line(tokensOf(previousLine_));
    const Token *first = line.skipBlanks();
    return first != nullptr && currentArchitecture().isDelaySlotBranch(first->text());
  }

  BaseCode numberBase() const override { return base_; }
  bool rawUserMessages() const override { return true; }

private:
  TokenVector replacementOf(const Token *name, ParsingFramework &reader) {
    if (name == nullptr || !name->is(TokenKind::Identifier))
      return {questionToken(), name != nullptr ? name : blankToken()};
    static const std::map<std::string, std::string> kValues = {{"N", "5"}, {"W", "a b"}};
    if (auto value = kValues.find(name->text()); value != kValues.end())
      return tokensOf(value->second);
    Symbol *symbol = table_.lookup(name->text(), false);
    if (symbol != nullptr && symbol->is(SymbolKind::Reserved))
      return runBuiltin(static_cast<MacroWord>(symbol->reservedId()), reader, *this);
    return {questionToken(), name};
  }

  const SymbolTable &table_;
  BaseCode base_;
  const char *previousLine_;
};

// The CPU, the base of ?num and where the reference stands: at the top
// level (no previous line) or in a macro body after the given line.
struct Setup {
  int32_t cpu;
  BaseCode base = BaseDecimal;
  const char *previousLine = nullptr;
};

constexpr Setup k6S{1};
constexpr Setup k16A{2};
constexpr Setup k460{3};
constexpr Setup kHex16A{2, BaseHexadecimal};
constexpr Setup kOctal16A{2, BaseOctal};

constexpr Setup inBody(Setup setup, const char *previousLine) {
  setup.previousLine = previousLine;
  return setup;
}

// One reference: the text after the trigger (the rest of its line), the
// replacement, what was reported, raised and printed, and what the
// built-in left unread of the line (its newline aside).
struct Case {
  Setup setup;
  std::string reference;
  std::string replacement;
  std::string messages = {};
  std::string rest = {};
};

// Messages are written by kind and code with the first argument, "raised"
// for the one that left runBuiltin; "user:" is a user message, "stdout:"
// and "stderr:" what was printed.
const std::vector<Case> kCases = {
    // ?eval: decimal, 32-bit rule, expression errors raised.
    {k16A, "eval(1+2)", "3"},
    {k16A, "eval(-1)", "-1"},
    {k16A, "eval((1+2)*3)", "9"},
    {k16A, "eval(?N*2)", "10"},
    {k16A, "eval(?lo(0x12345678)+1)", "22137"},
    {k16A, "eval(4294967295)", "4294967295"},
    {k16A, "eval(-2147483648)", "-2147483648"},
    {k16A, "eval(4294967296)", "0", "Warning-540"},
    {k16A, "eval(-2147483649)", "2147483647", "Warning-540"},
    {k16A, "eval(1/0)", "", "raised Error-243"},
    {k16A, "eval(1,2)", "", "raised Error-246"},
    {k16A, "eval (7) tail", "7", "", " tail"},
    {k16A, "eval 1", "", "raised Error-240"},
    {k16A, "eval", "", "raised Error-240"},
    {k16A, "eval(1+(2", "", "raised Error-289"},
    {k460, "eval(2*3)", "6"},

    // ?num: the base of --base-number; expression errors become Warning 620.
    {k16A, "num(255)", "255"},
    {kHex16A, "num(255)", "0xff"},
    {kHex16A, "num(?N)", "0x5"},
    {kHex16A, "num(-1)", "0xffffffff"},
    {kOctal16A, "num(8)", "010"},
    {kOctal16A, "num(-1)", "037777777777"},
    {k16A, "num(4294967296)", "0", "Warning-540"},
    {k16A, "num(1/0)", "0", "Warning-620"},
    {kHex16A, "num(1/0)", "0", "Warning-620"},
    {k16A, "num(0x)", "0", "Warning-620"},
    {k16A, "num(1>>-1)", "0", "Warning-620"},
    {k16A, "num('abcde')", "0", "Warning-620"},
    {k16A, "num('')", "0", "Warning-620"},
    {k16A, "num(x)", "0", "Warning-620"},
    // Only expression errors: a syntax error of the reference, or of a
    // reference inside the argument, still ends the line.
    {k16A, "num(1", "", "raised Error-289"},
    {k16A, "num(?eqs(a))", "", "raised Error-240"},
    {k460, "num(?lo(1))", "", "raised Error-341(?lo)"},

    // ?lo and ?hi: RISC only; the shift of ?hi keeps the sign.
    {k16A, "lo(305419896)", "22136"},
    {k16A, "hi(305419896)", "4660"},
    {k16A, "hi(-1)", "65535"},
    {k16A, "lo(-1)", "65535"},
    {k16A, "hi(0x7fffffff)", "32767"},
    {k16A, "lo(0x123456789)", "26505"},
    {k16A, "hi(0x123456789)", "9029"},
    {k6S, "lo(65537)", "1"},
    {k460, "lo(1)", "", "raised Error-341(?lo)"},
    {k460, "hi(1)", "", "raised Error-341(?hi)"},
    {k460, "lo(1/0)", "", "raised Error-341(?lo)"},

    // ?len counts every byte of the text, blanks included.
    {k16A, "len(abc)", "3"},
    {k16A, "len( ab )", "4"},
    {k16A, "len()", "0"},
    {k16A, "len(a,b)", "3"},
    {k16A, "len(\"a,b\")", "3"},
    {k16A, "len(\" ab \")", "4"},
    {k16A, "len(?W)", "3"},
    {k16A, "len(\"?N?N\")", "2"},
    {k16A, "len((a)(b))", "6"},
    {k16A, "len(?substr(abcdef, 1, 3))", "3"},
    {k460, "len(abc)", "3"},
    {k16A, "len(abc", "", "raised Error-289"},

    // ?chop drops one blank run at each end.
    {k16A, "chop( ab )", "ab"},
    {k16A, "chop(  a  b  )", "a  b"},
    {k16A, "chop(ab)", "ab"},
    {k16A, "chop(\" x \")", "x"},
    {k16A, "chop( )", ""},

    // ?substr keeps the blanks of its text; 0-based start, clipped length.
    {k16A, "substr(abcdef, 2, 3)", "cde"},
    {k16A, "substr(abc, 3, 1)", ""},
    {k16A, "substr(abc, 0, 0)", ""},
    {k16A, "substr(abc, 1, 99)", "bc"},
    {k16A, "substr(abc, 4294967295, 1)", ""},
    {k16A, "substr( abc , 0, 2)", " a"},
    {k16A, "substr(\"a,b,c\", 1, 3)", ",b,"},
    {k16A, "substr(f(a,b), 1, 5)", "(a,b)"},
    {k16A, "substr(abcdef, ?N-4, ?N-3)", "bc"},
    {k16A, "substr(0x1f, 1, 3)", "x1f"},
    {k460, "substr(abcdef, 2, 3)", "cde"},
    {k16A, "substr(abc, -1, 1)", "", "raised Error-246"},
    {k16A, "substr(abc, 0, -1)", "", "raised Error-246"},
    {k16A, "substr(abc, 4294967296, 1)", "", "raised Error-246"},
    {k16A, "substr(abc, 1/0, 1)", "", "raised Error-243"},
    {k16A, "substr(abc, 1)", "", "raised Error-240"},
    {k16A, "substr(abc, 1, 1, 1)", "", "raised Error-240"},
    {k16A, "substr abc", "", "raised Error-240"},
    {k16A, "substr(abc, 0, 1", "", "raised Error-289"},

    // Comparisons: byte-wise, outer blanks of each side dropped, inner kept.
    {k16A, "eqs(abc, abc)", "1"},
    {k16A, "eqs(abc,abd)", "0"},
    {k16A, "eqs( a b , a b)", "1"},
    {k16A, "eqs(a b, a  b)", "0"},
    {k16A, "eqs(\"a,b\", \"a,b\")", "1"},
    {k16A, "eqs(f(a,b), f(a,b))", "1"},
    {k16A, "eqs(?N, 5)", "1"},
    {k16A, "eqs(,)", "1"},
    {k16A, "nes(abc, abd)", "1"},
    {k16A, "nes(abc, abc)", "0"},
    {k16A, "lts(ab, abc)", "1"},
    {k16A, "lts(abc, ab)", "0"},
    {k16A, "lts(abc, abc)", "0"},
    {k16A, "les(abc, abc)", "1"},
    {k16A, "les(abd, abc)", "0"},
    {k16A, "gts(b, abc)", "1"},
    {k16A, "gts(abc, b)", "0"},
    {k16A, "gts(\xc0 , a)", "1"},
    {k16A, "ges(abc, abc)", "1"},
    {k16A, "ges(ab, abc)", "0"},
    {k460, "eqs(abc, abc)", "1"},
    {k16A, "eqs(abc)", "", "raised Error-240"},
    {k16A, "eqs()", "", "raised Error-240"},
    {k16A, "eqs(\"a,b\", a,b)", "", "raised Error-240"},
    {k16A, "eqs(a, b", "", "raised Error-289"},

    // ?typeof: the CPU's type codes.
    {k16A, "typeof(1+2)", "1"},
    {k16A, "typeof(?N)", "1"},
    {k16A, "typeof( r5 )", "2"},
    {k16A, "typeof(R5)", "2"},
    {k16A, "typeof(sp)", "2"},
    {k16A, "typeof(16(sp))", "3"},
    {k16A, "typeof(16(x))", "255"},
    {k16A, "typeof(hi(x))", "5"},
    {k16A, "typeof(high(x))", "5"},
    {k16A, "typeof(sizeof(x))", "6"},
    {k16A, "typeof(__gp)", "6"},
    {k16A, "typeof(fims(a))", "255"},
    {k16A, "typeof(foo)", "255"},
    {k16A, "typeof()", "255"},
    {k6S, "typeof(r5)", "2"},
    {k460, "typeof(1)", "", "raised Error-341(?typeof)"},

    // ?memoffset and ?membase: the parts evaluated; an operand that does
    // not split comes back as it is.
    {k16A, "memoffset(16(sp))", "16"},
    {k16A, "memoffset((1+2)(r3))", "3"},
    {k16A, "memoffset(2*(3)(r1))", "6"},
    {k16A, "membase(16(4))", "4"},
    {k16A, "membase((4)(1)(2))", "2"},
    {k16A, "memoffset(abc)", "abc"},
    {k16A, "membase( abc )", " abc "},
    {k16A, "membase(16(sp))", "", "raised Error-246"},
    {k16A, "memoffset(16(sp)", "", "raised Error-289"},
    {k460, "memoffset(16(sp))", "", "raised Error-341(?memoffset)"},
    {k460, "membase(16(sp))", "", "raised Error-341(?membase)"},

    // ?nextreg: the register after, never an alias; other names unchanged.
    {k16A, "nextreg(r5)", "r6"},
    {k16A, "nextreg( R5 )", "r6"},
    {k16A, "nextreg(r31)", "r0"},
    {k16A, "nextreg(ra)", "r0"},
    {k16A, "nextreg(sp)", "r30"},
    {k16A, "nextreg(foo)", "foo"},
    {k16A, "nextreg( foo bar )", "foo bar"},
    {k16A, "nextreg($5)", "$5"},
    {k6S, "nextreg(gp)", "r29"},
    {k460, "nextreg(r5)", "", "raised Error-341(?nextreg)"},

    // ?regtype: the register number, 255 for anything else.
    {k16A, "regtype(r7)", "7"},
    {k16A, "regtype(R7)", "7"},
    {k16A, "regtype( sp )", "29"},
    {k16A, "regtype($7)", "255"},
    {k16A, "regtype(foo)", "255"},
    {k460, "regtype(r7)", "", "raised Error-341(?regtype)"},

    // ?operator_sign: every CPU has it, with its own operators.
    {k16A, "operator_sign(sizeof(x))", "2"},
    {k16A, "operator_sign(sdaoff(x))", "1"},
    {k16A, "operator_sign( pcoff(x) )", "1"},
    {k16A, "operator_sign(baseoff(x))", "255"},
    {k16A, "operator_sign(__gp)", "255"},
    {k16A, "operator_sign(sizeof(x)+1)", "255"},
    {k16A, "operator_sign(sizeof)", "255"},
    {k16A, "operator_sign(foo)", "255"},
    {k6S, "operator_sign(sizeof(x))", "2"},
    {k460, "operator_sign(sizeof(x))", "2"},
    {k460, "operator_sign(fims(a))", "2"},
    {k460, "operator_sign(sdaoff(x))", "255"},
    {k460, "operator_sign(foo)", "255"},

    // ?delayslot: only in a macro body; the coprocessor branches are in
    // the 6S list only; a labelled or upper-case branch does not count.
    {k16A, "delayslot", "", "raised Error-342"},
    {inBody(k16A, ""), "delayslot", "0"},
    {inBody(k16A, "\tjal f"), "delayslot", "1"},
    {inBody(k16A, "nop"), "delayslot", "0"},
    {inBody(k16A, "bc1t l"), "delayslot", "0"},
    {inBody(k6S, "bc1t l"), "delayslot", "1"},
    {inBody(k6S, "jal f"), "delayslot", "1"},
    {inBody(k16A, "JAL f"), "delayslot", "0"},
    {inBody(k16A, "l: jal f"), "delayslot", "0"},
    {inBody(k16A, "jal f"), "delayslot (x)", "1", "", " (x)"},
    {k460, "delayslot", "", "raised Error-341(?delayslot)"},
    {inBody(k460, "jal f"), "delayslot", "", "raised Error-341(?delayslot)"},

    // ?msg_stdout and ?msg_stderr: the string's content expanded, printed,
    // and for stderr recorded as a user message; one blank remains.
    {k16A, "msg_stdout \"hello, world\"", " ", "stdout: hello, world\n"},
    {k16A, "msg_stdout\"x\" tail", " ", "stdout: x\n", " tail"},
    {k16A, "msg_stderr \"value ?N\"", " ", "user: value 5; stderr: value 5\n"},
    {k460, "msg_stderr \"\"", " ", "user: ; stderr: \n"},
    {k16A, "msg_stdout hello", "", "raised Error-240"},
    {k16A, "msg_stdout(\"x\")", "", "raised Error-240"},
    {k16A, "msg_stderr", "", "raised Error-240"},

    // Keywords that are no built-in function.
    {k16A, "if(1)", "", "raised Error-332(if)"},
    {k16A, "IF(1)", "", "raised Error-332(if)"},
    {k16A, "local x", "", "raised Error-332(local)"},
};

// What one reference did.
struct Outcome {
  std::string replacement;
  std::string messages;
  std::string unread; // what was left of the line, newline included
};

class BuiltinsTest : public ::testing::Test {
protected:
  void SetUp() override { cleanUp(); }
  void TearDown() override { cleanUp(); }

  Outcome run(const Case &row) {
    cleanUp();
    createArchitecture(row.setup.cpu);
    test::openDiscardingErrorFile(); // user messages are then collected
    MacroProcessSymbolTable table;
    table.addMacroProcessorReservedWords();

    TokenBuffer line(tokensOf(row.reference + "\n"));
    TokenStreamParsingFramework reader(line);
    const Token *keyword = reader.next();
    Symbol *word = table.lookup(keyword->text(), false);
    EXPECT_TRUE(word != nullptr && word->is(SymbolKind::Reserved)) << keyword->text();
    FakeHost host(table, row.setup.base, row.setup.previousLine);

    Outcome outcome;
    std::vector<std::string> messages;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
      outcome.replacement =
          textOf(runBuiltin(static_cast<MacroWord>(word->reservedId()), reader, host));
    } catch (const RaisedMessage &raised) {
      messages.push_back("raised " + describe(*raised.message));
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string printedToError = ::testing::internal::GetCapturedStderr();

    std::string recorded;
    messageManager().collect(recorded);
    for (size_t start = 0; start < recorded.size();) {
      const size_t end = recorded.find('\n', start);
      messages.push_back(describeLine(recorded.substr(start, end - start)));
      start = end + 1;
    }
    if (!printed.empty())
      messages.push_back("stdout: " + printed);
    if (!printedToError.empty())
      messages.push_back("stderr: " + printedToError);
    for (const std::string &message : messages)
      outcome.messages += (outcome.messages.empty() ? "" : "; ") + message;
    for (const Token *token = reader.next(); token != nullptr; token = reader.next())
      outcome.unread += token->text();
    return outcome;
  }

private:
  // "Error-341(?lo)": kind and code from the text, then the argument.
  static std::string describe(const Message &message) {
    std::string text = describeLine(message.text());
    if (!message.firstArgument().empty())
      text += "(" + message.firstArgument() + ")";
    return text;
  }

  // A formatted catalogue message as kind and code; anything else is the
  // text of a user message.
  static std::string describeLine(const std::string &line) {
    const std::string prefix = "KOLMA-";
    if (line.rfind(prefix, 0) != 0)
      return "user: " + line;
    return line.substr(prefix.size(), line.find(" : ") - prefix.size());
  }

  static void cleanUp() {
    destroyArchitecture();
    releaseSymbols();
    clearMessages();
    destroyMessageManager();
  }
};

TEST_F(BuiltinsTest, EveryBuiltinWithItsCpuAnswers) {
  for (const Case &row : kCases) {
    SCOPED_TRACE("cpu " + std::to_string(row.setup.cpu) + ": ?" + row.reference);
    const Outcome outcome = run(row);
    EXPECT_EQ(outcome.replacement, row.replacement);
    EXPECT_EQ(outcome.messages, row.messages);
    // The line end is never taken: the expander's line handling needs it,
    // also after an error.
    ASSERT_TRUE(outcome.unread.ends_with("\n")) << outcome.unread;
    if (row.messages.find("raised") == std::string::npos) {
      EXPECT_EQ(outcome.unread, row.rest + "\n");
    }
  }
}

// Directives and definition keywords cannot stand inside a line: each is
// Error 332 naming it, and nothing after it is read.
TEST_F(BuiltinsTest, KeywordsThatAreNoFunctionRaiseError332) {
  const std::vector<std::string> keywords = {
      "assign",   "define",  "else",   "restrict_macro", "if",    "macro",  "local",
      "variable", "repeat",  "set",    "trigger",        "while", "elseif", "endm",
      "endr",     "include", "endres", "endw",           "exit",  "endif",  "labels"};
  for (const std::string &keyword : keywords) {
    SCOPED_TRACE(keyword);
    const Outcome outcome = run({k16A, keyword + "(1) tail", ""});
    EXPECT_EQ(outcome.messages, "raised Error-332(" + keyword + ")");
    EXPECT_EQ(outcome.unread, "(1) tail\n");
  }
}

} // namespace
} // namespace kolma::test
