// The operations of the CPU description base: operand classification
// (typeOf), operator signs, the next register and the operator-call parser,
// run on the CPUs whose tables give them something to find.
#include <map>

#include "arch_test_support.h"

namespace kolma::test {
namespace {

// A small CPU whose tables show the rules of the base helpers: a gap in the
// register numbers, an alias registered before its number's main name, and
// two operators of which one's name is a prefix of the other's.
class TestCpu final : public Architecture {
public:
  explicit TestCpu(bool newNotation) : Architecture(CpuSettings{}) {
    static constexpr RegisterSpec registers[] = {
        {"Acc", "$A", 0}, {"x2", "$2", 2}, {"a0", "$0", 0}};
    static constexpr OperatorSpec operators[] = {{"abc", 0, kTypeOperand64, kSignSigned},
                                                 {"ab", 1, kTypeOperand8, kSignUnsigned}};
    static constexpr std::string_view branches[] = {"go", "go"};
    setMaxRegisterNumber(2);
    addRegisters(registers, newNotation);
    addOperatorSpecs(operators);
    addDelaySlotBranches(branches);
  }
  int32_t otherCode() const override { return 99; }
  int32_t numberCode() const override { return 11; }
  int32_t registerCode() const override { return 22; }
  int32_t memoryCode() const override { return 33; }
};

struct OperandCase {
  std::string operand;
  int32_t expected;
};

using ArchitectureTest = ArchTest;

TEST_F(ArchitectureTest, TypeOfOnRiscWithClassicRegisterNames) {
  const std::vector<OperandCase> cases = {
      // Nothing left after dropping the blanks at the ends.
      {"", 255},
      {" ", 255},
      {"\t \t", 255},
      // Constant expressions.
      {"1+2", 1},
      {" 1 + 2 ", 1},
      {"0x10", 1},
      {"'A'", 1},
      {"(3)*4", 1},
      {"09", 1},
      // An evaluation error means "not a constant"; nothing else matches.
      {"1/0", 255},
      // Registers, both cases of the classic names; the new notation is
      // not registered.
      {"r5", 2},
      {"R5", 2},
      {" r5 ", 2},
      {"sp", 2},
      {"RA", 2},
      {"$5", 255},
      {"r32", 255},
      {"x", 255},
      // Operator calls answer the operator's own type code.
      {"hi(x)", 5},
      {"lo (a+1)", 5},
      {"sdaoff(x)", 5},
      {"base16off(x)", 5},
      {"sizeof(x)", 6},
      {"startofbase(sec)", 6},
      {"__gp", 6},
      {"fims(a)", 255},
      {"hi(16(sp))", 5},
      {" hi(x) ", 5},
      // An operator call comes before the memory-operand test, even where
      // its operand is a register and the call also reads as offset(base).
      {"hi(sp)", 5},
      {"sizeof(r5)", 6},
      {"fimxl( R31 )", 255},
      // The name is compared as a prefix only.
      {"high(x)", 5},
      {"__gpx", 6},
      {"sizeofx(y)", 6},
      // Not a whole call.
      {"hi", 255},
      {"hi(x)+1", 255},
      {"sizeof(x) 1", 255},
      {"hi(x", 255},
      // __gp takes no operand: with one it is an offset and a base.
      {"__gp(sp)", 3},
      // Memory operands: an offset and a parenthesized register.
      {"16(sp)", 3},
      {"16 ( sp ) ", 3},
      {"(a+1)(r3)", 3},
      {"x+4(R31)", 3},
      {"16(x)", 255},
      {"16($5)", 255},
      {"(r5)", 255},
      {"16(sp)+1", 255},
  };
  Architecture &arch = build({"-T", "16A"});
  for (const OperandCase &c : cases)
    EXPECT_EQ(arch.typeOf(operand(c.operand)), c.expected) << "'" << c.operand << "'";
  // The trial evaluation is quiet: 09 gives no octal-prefix warning.
  EXPECT_EQ(messageManager().warningCount(), 0);
  EXPECT_EQ(messageManager().errorCount(), 0);
}

TEST_F(ArchitectureTest, TypeOfOperandMadeOnlyOfBlankTokens) {
  Architecture &arch = build({"-T", "16A"});
  const Token *blank = intern("  ", TokenKind::Blank);
  EXPECT_EQ(arch.typeOf({blank, blank}), 255);
  EXPECT_EQ(arch.typeOf({blank, blank, blank}), 255);
  EXPECT_EQ(arch.typeOf({}), 255);
}

TEST_F(ArchitectureTest, TypeOfWithNewRegisterNameNotation) {
  const std::vector<OperandCase> cases = {
      {"$5", 2},      {"$SP", 2},       {" $31 ", 2},    {"r5", 255},  {"R5", 255}, {"sp", 255},
      {"16($SP)", 3}, {"-4( $30 )", 3}, {"16(sp)", 255}, {"hi(x)", 5}, {"7", 1},
  };
  Architecture &arch = build({"-T", "6S", "--new-regname-notation"});
  for (const OperandCase &c : cases)
    EXPECT_EQ(arch.typeOf(operand(c.operand)), c.expected) << "'" << c.operand << "'";
}

TEST_F(ArchitectureTest, TypeOfOnCiscUsesTheCiscCodes) {
  struct Case {
    std::string tValue;
    std::string operand;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"460", "1+2", 1},
      {"460", "sizeof(x)", 0},  // the CISC operator table's type code
      {"460", "sizeofx(x)", 0}, // prefix rule
      {"460", "r5", 255},       // no registers
      {"460", "16(sp)", 255},   // no memory code
      {"460", "code_addr(x)", 255},
      {"350C", "code_addr(x)", 0},
      {"350X", "fimxl(a)", 0},
      {"350", "", 255},
  };
  for (const Case &c : cases) {
    Architecture &arch = build({"-T", c.tValue});
    EXPECT_EQ(arch.typeOf(operand(c.operand)), c.expected)
        << "-T " << c.tValue << " '" << c.operand << "'";
  }
}

TEST_F(ArchitectureTest, OperatorSign) {
  struct Case {
    std::string tValue;
    std::string operand;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"16A", "sizeof(x)", 2},
      {"16A", "sdaoff(x)", 1},
      {"16A", "pcoff( a + 4 )", 1},
      {"16A", "baseoff(x)", 255},
      {"16A", "hi(x)", 2},
      {"16A", "__gp", 255},
      {"16A", "sizeof(x)+1", 255},
      {"16A", "sizeof", 255},
      {"16A", "sizeof(x", 255},
      {"16A", "", 255},
      {"16A", "foo(x)", 255},
      // The first token is looked up exactly: no prefix rule here.
      {"16A", "high(x)", 255},
      {"16A", " sizeof(x)", 255},
      {"6S", "base16off(x)", 1},
      {"460", "sizeof(x)", 2},
      {"460", "fims(a)", 2},
      {"460", "foo", 255},
      {"460", "sizeof(x)+1", 255},
      {"460", "sizeof", 255},
      {"460", "sdaoff(x)", 255},
      {"460", "code_addr(x)", 255},
      {"350C", "code_addr(x)", 2},
      {"350", "startof(s)", 2},
  };
  for (const Case &c : cases) {
    Architecture &arch = build({"-T", c.tValue});
    EXPECT_EQ(arch.operatorSign(operand(c.operand)), c.expected)
        << "-T " << c.tValue << " '" << c.operand << "'";
  }
}

TEST_F(ArchitectureTest, NextRegister) {
  struct Case {
    std::vector<std::string> words;
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"-T", "16A"}, "r31", "r0"},
      {{"-T", "16A"}, "ra", "r0"},
      {{"-T", "16A"}, "RA", "r0"},
      {{"-T", "16A"}, "sp", "r30"},
      {{"-T", "16A"}, "gp", "r29"},
      {{"-T", "16A"}, "r0", "r1"},
      {{"-T", "16A"}, "R5", "r6"},
      {{"-T", "16A"}, "foo", "foo"},
      {{"-T", "16A"}, "$5", "$5"},
      {{"-T", "16A"}, "", ""},
      {{"-T", "6S", "--new-regname-notation"}, "$31", "$0"},
      {{"-T", "6S", "--new-regname-notation"}, "$RA", "$0"},
      {{"-T", "6S", "--new-regname-notation"}, "$SP", "$30"},
      {{"-T", "6S", "--new-regname-notation"}, "r5", "r5"},
      {{"-T", "460"}, "r5", "r5"},
  };
  for (const Case &c : cases) {
    Architecture &arch = build(c.words);
    std::string result = "stale";
    arch.nextRegister(c.name, result);
    EXPECT_EQ(result, c.expected) << ::testing::PrintToString(c.words) << " " << c.name;
  }
}

TEST_F(ArchitectureTest, ConstantAndMemoryOperandQueries) {
  Architecture &arch = build({"-T", "16A"});
  EXPECT_TRUE(arch.isConstantExpression(operand("1 << 4")));
  EXPECT_FALSE(arch.isConstantExpression(operand("")));
  EXPECT_FALSE(arch.isConstantExpression(operand("1 ? 2 : 3")));
  EXPECT_FALSE(arch.isConstantExpression(operand("x")));
  EXPECT_TRUE(arch.isMemoryOperand(operand(" 0(r1) ")));
  EXPECT_TRUE(arch.isMemoryOperand(operand("a(b)(sp)")));
  EXPECT_FALSE(arch.isMemoryOperand(operand("(sp)")));
  EXPECT_FALSE(arch.isMemoryOperand(operand("4(sp")));
  EXPECT_FALSE(arch.isMemoryOperand(operand("4(sp) x")));
  EXPECT_EQ(messageManager().errorCount(), 0);
}

TEST_F(ArchitectureTest, OperatorParser) {
  const OperatorSpec withOperand{"sizeof", 1, kTypeOperand32, kSignUnsigned};
  const OperatorSpec bare{"__gp", 0, kTypeOperand32, kSignOther};
  struct Case {
    std::string text;
    const OperatorSpec *spec;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"sizeof(x)", &withOperand, true},
      {" sizeof ( a , (b) ) ", &withOperand, true},
      // The identifier's text is not compared with the operator's name.
      {"other(x)", &withOperand, true},
      {"sizeof", &withOperand, false},
      {"sizeof(x)+1", &withOperand, false},
      {"sizeof(x", &withOperand, false},
      {"sizeof(x\n)", &withOperand, false},
      {"sizeof x", &withOperand, false},
      {"12(x)", &withOperand, false},
      {"", &withOperand, false},
      {"__gp", &bare, true},
      {"__gp ", &bare, true},
      {"__gp(x)", &bare, false},
      {"(x)", &bare, false},
  };
  for (const Case &c : cases) {
    TokenBuffer buffer(operand(c.text));
    Architecture::OperatorParser parser(buffer);
    EXPECT_EQ(parser.parse(*c.spec), c.accepted) << "'" << c.text << "'";
  }
}

TEST_F(ArchitectureTest, TableHelpers) {
  const TestCpu classic(false);
  // The classic name as written and in upper case; the first name of a
  // number is the one the number keeps.
  EXPECT_EQ(classic.registerNumbers(),
            (std::map<std::string, int32_t, std::less<>>{
                {"ACC", 0}, {"Acc", 0}, {"X2", 2}, {"x2", 2}, {"A0", 0}, {"a0", 0}}));
  EXPECT_EQ(classic.registerNames(), (std::map<int32_t, std::string>{{0, "Acc"}, {2, "x2"}}));
  EXPECT_EQ(classic.registerNumber("nothing"), 99);
  EXPECT_EQ(classic.delaySlotBranches().size(), 1u);

  const TestCpu renamed(true);
  EXPECT_EQ(renamed.registerNumbers(),
            (std::map<std::string, int32_t, std::less<>>{{"$A", 0}, {"$2", 2}, {"$0", 0}}));
  EXPECT_EQ(renamed.registerNames(), (std::map<int32_t, std::string>{{0, "$A"}, {2, "$2"}}));
}

TEST_F(ArchitectureTest, NextRegisterWithoutNameIsInternalError) {
  const TestCpu cpu(false);
  std::string result;
  cpu.nextRegister("x2", result);
  EXPECT_EQ(result, "Acc");
  EXPECT_EQ(raisedKind([&] { cpu.nextRegister("a0", result); }), MessageKind::Internal);
}

TEST_F(ArchitectureTest, TypeOfWalksOperatorsInNameOrder) {
  const TestCpu cpu(false);
  const std::vector<OperandCase> cases = {
      // ab comes first and parses: abc is never tried.
      {"abc(x)", kTypeOperand8},
      // ab does not parse without an operand: abc is tried next.
      {"abc", kTypeOperand64},
      {"ab", 99},
      {"5", 11},
      {"ACC", 22},
      {"4(x2)", 33},
  };
  for (const OperandCase &c : cases)
    EXPECT_EQ(cpu.typeOf(operand(c.operand)), c.expected) << "'" << c.operand << "'";
}

} // namespace
} // namespace kolma::test

namespace kolma::test {
namespace {

// A stream whose reading fails with the message given: the trial parse of
// an operator call may give up on a syntax error, never on a message that
// ends the run.
class FailingStream : public TokenStream {
public:
  explicit FailingStream(MessageKind kind) : kind_(kind) {}
  void reset() override {}
  const Token *next() override {
    if (kind_ == MessageKind::Internal)
      raiseInternal("architecture_test", 1);
    if (kind_ == MessageKind::Fatal)
      raiseFatal(MessageId::OutOfMemory);
    raiseError(MessageId::SyntaxError);
  }
  void unget(const Token *) override {}

private:
  MessageKind kind_;
};

TEST_F(ArchitectureTest, OperatorTrialParseLetsFatalAndInternalMessagesPass) {
  const OperatorSpec spec{"sizeof", 1, 1, 1};
  for (const MessageKind kind : {MessageKind::Error, MessageKind::Fatal, MessageKind::Internal}) {
    FailingStream stream(kind);
    Architecture::OperatorParser parser(stream);
    const std::optional<MessageKind> raised = raisedKind([&] { parser.parse(spec); });
    if (kind == MessageKind::Error)
      EXPECT_EQ(raised, std::nullopt);
    else
      EXPECT_EQ(raised, kind);
  }
}

} // namespace
} // namespace kolma::test
