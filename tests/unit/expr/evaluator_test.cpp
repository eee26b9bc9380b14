/*
 * Tests the two expression evaluators, the preprocessor's and the macro processor's, on tables of
 * source texts. evaluateText turns a text into tokens, runs the chosen evaluator and returns its
 * 64-bit value, while errors come out raised and are caught with raisedBy. Most cases run through
 * both evaluators, because they share their rules apart from the conditional operator, which just
 * the preprocessor accepts. The remaining tests cover the octal prefix warning, the nesting limit
 * and the 32-bit range check.
 */
#include "expr/evaluator.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/test_support.h"

namespace kolma {
namespace {

using testing::indexOf;
using testing::raisedBy;
using testing::tokensOf;

// Tells which evaluators a case runs through; Both runs it twice with the same expectation.
enum class Variant { Preprocess, Macroprocess, Both };

// Evaluates the text with the preprocessor's evaluator or, if preprocess is false, the macro
// processor's. Quiet has to be set before evaluate(), since the warnings it suppresses arise
// there. A raised error passes through to the caller.
int64_t evaluateText(const std::string &text, bool preprocess, bool quiet = false) {
  TokenBuffer buffer(tokensOf(text));
  if (preprocess) {
    PreprocessExpressionEvaluator evaluator(buffer);
    if (quiet)
      evaluator.setQuiet();
    return evaluator.evaluate();
  }
  MacroprocessExpressionEvaluator evaluator(buffer);
  if (quiet)
    evaluator.setQuiet();
  return evaluator.evaluate();
}

// Translates a variant into the values of the preprocess flag to run, true standing for the
// preprocessor.
std::vector<bool> variantsOf(Variant variant) {
  switch (variant) {
  case Variant::Preprocess:
    return {true};
  case Variant::Macroprocess:
    return {false};
  case Variant::Both:
    break;
  }
  return {true, false};
}

struct ValueCase {
  std::string text;
  int64_t value;
  Variant variant = Variant::Both;
};

constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

TEST(Evaluator, ComputesTheValueOfEachCase) {
  // The first row groups as (1 | 2) ^ 3, which is 3 ^ 3 = 0, where C would compute 1 | (2 ^ 3) =
  // 1. In the long row, 3 < 3 gives 0, 0 == 0 gives 1, 1 | 8 gives 9 and 9 ^ 2 gives 11. For the
  // two-byte constant 80 01, the signed steps give -128 * 256 + 1 = -32767, which read as unsigned
  // 32 bits is 4294934529.
  const ValueCase cases[] = {
      // '^' binds more loosely than '|', which binds more loosely than '&'.
      {"1 | 2 ^ 3", 0},
      {"1 ^ 2 & 3", 3},
      {"6 & 3 | 8", 10},
      {"3 ^ 1 | 2", 0},
      // Ordinary precedence and left associativity.
      {"1 + 2 * 3", 7},
      {"(1 + 2) * 3", 9},
      {"10 - 2 - 3", 5},
      {"100 / 10 / 5", 2},
      {"1 << 2 + 1", 8},
      {"1 < 2 == 1", 1},
      {"2 & 1 == 1", 0},
      {"1 || 0 && 0", 1},
      {"7 % 4 * 2", 6},
      {"2 * 3 + 4 * 5 - 6 / 2", 23},
      {"1 + 2 < 4 - 1 == 0 | 8 ^ 2", 11},
      {"0 || 2 && 3", 1},
      {"1 && 0 || 0 && 1", 0},
      {"2 || 0 || 1 / 0", 1},
      {"0 && 1 / 0 || 4", 1},
      // Logical operators yield 0 or 1; one operand passes through.
      {"7", 7},
      {"2 && 3", 1},
      {"2 && 3 && 0", 0},
      {"0 || 0", 0},
      {"0 || 0 || 3", 1},
      {"5 || 0", 1},
      // Short circuit: the unneeded operand is parsed but not computed.
      {"0 && 1 / 0", 0},
      {"1 || 1 / 0", 1},
      {"0 && 1 << -1", 0},
      {"1 || 5 % 0 || 1 / 0", 1},
      {"0 && (1 / 0 || 2 % 0)", 0},
      // Comparisons are signed 64-bit.
      {"0xFFFFFFFF > -1", 1},
      {"-1 < 0", 1},
      {"2 <= 2", 1},
      {"3 >= 4", 0},
      {"1 != 1", 0},
      {"0x100000000 == 0", 0},
      // Shifts use the low 5 bits of the count; '>>' is arithmetic.
      {"1 << 32", 1},
      {"1 << 33", 2},
      {"1 << 31", 2147483648LL},
      {"-1 >> 4", -1},
      {"-8 >> 1", -4},
      {"0x100000000 << 31", kMin64},
      // Division truncates toward zero; the remainder takes the left sign.
      {"-7 / 2", -3},
      {"-7 % 2", -1},
      {"7 % -2", 1},
      {"7 / -2", -3},
      // 64-bit values and wrapping, no overflow error.
      {"0x100000000", 4294967296LL},
      {"0x7FFFFFFFFFFFFFFF + 1", kMin64},
      {"-0x7FFFFFFFFFFFFFFF - 2", kMax64},
      {"0x100000000 * 0x100000000", 0},
      {"(-0x7FFFFFFFFFFFFFFF - 1) / -1", kMin64},
      {"(-0x7FFFFFFFFFFFFFFF - 1) % -1", 0},
      {"-(-0x7FFFFFFFFFFFFFFF - 1)", kMin64},
      // Truth is tested on all 64 bits.
      {"0x100000000 && 1", 1},
      {"!0x100000000", 0},
      // Unary operators; unary '+' takes a primary.
      {"- +1", -1},
      {"- -1", 1},
      {"!!5", 1},
      {"!0", 1},
      {"~0", -1},
      {"~-1", 0},
      {"+5", 5},
      {"+(1 + 2)", 3},
      {"-(2 * 3)", -6},
      // Character constants: escapes taken literally, signed bytes, read
      // back unsigned.
      {"'A'", 65},
      {"'AB'", 65 * 256 + 66},
      {"'ABCD'", 0x41424344},
      {"'\\n'", 110},
      {"'\\''", 39},
      {"'\\\\'", 92},
      {"'\xE0'", 4294967264LL},
      {"'\x80\x01'", 4294934529LL},
      // Signed steps: ((-1 * 256 - 1) * 256 - 1) * 256 - 1, read unsigned.
      {"'\xFF\xFF\xFF\xFF'", 4278124287LL},
      {"'A' + 1", 66},
      // Blanks, newlines and comments between tokens are ignored.
      {"1 /* x */ + 2", 3},
      {"1 +\n 2", 3},
      {"1 // rest\n + 2", 3},
      {"\t( 4 )\t", 4},
      // The conditional operator (preprocessor only): right-associative,
      // only the chosen operand computed.
      {"1 ? 2 : 1 / 0", 2, Variant::Preprocess},
      {"0 ? 1 / 0 : 3", 3, Variant::Preprocess},
      {"0 ? 1 : 0 ? 2 : 3", 3, Variant::Preprocess},
      {"1 ? 0 ? 4 : 5 : 6", 5, Variant::Preprocess},
      {"(1 ? 2 : 3) + 1", 3, Variant::Preprocess},
      {"0x100000000 ? 5 : 6", 5, Variant::Preprocess},
      {"0 && 1 ? 7 : 8", 8, Variant::Preprocess},
      {"1 ? 2 : 3 ? 1 / 0 : 4", 2, Variant::Preprocess},
  };
  for (const ValueCase &c : cases) {
    for (bool preprocess : variantsOf(c.variant)) {
      std::optional<testing::Raised> raised;
      int64_t value = 0;
      // The error is caught here so that one bad row is reported with its text and the loop goes
      // on to the next.
      raised = raisedBy([&] { value = evaluateText(c.text, preprocess); });
      // The streamed part is evaluated just when the check fails, so raised holds a value whenever
      // it is dereferenced here.
      EXPECT_FALSE(raised.has_value()) << c.text << " raised " << raised->index;
      EXPECT_EQ(value, c.value) << c.text << (preprocess ? " (preprocess)" : " (macro)");
    }
  }
}

struct ErrorCase {
  std::string text;
  MessageId id;
  Variant variant = Variant::Both;
};

TEST(Evaluator, EveryErrorLeavesEvaluateAsARaisedError) {
  // Short circuit skips computing but not reading: "0 && 1 / 0" is fine in the table above, while
  // "0 && 'ABCDE'" and "0 && 0x" still fail because the constant itself is malformed. Escapes
  // count as one character, so five of them are too long although four characters fit. The
  // conditional operator is an illegal expression for the macro processor.
  const ErrorCase cases[] = {
      {"1 && 1 / 0", MessageId::DivisionByZero},
      {"5 % 0", MessageId::DivisionByZero},
      {"5 / (2 - 2)", MessageId::DivisionByZero},
      {"1 << -1", MessageId::NegativeShift},
      {"1 >> -32", MessageId::NegativeShift},
      {"''", MessageId::EmptyCharacterConstant},
      {"'ABCDE'", MessageId::CharacterConstantTooLong},
      {"'\\a\\b\\c\\d\\e'", MessageId::CharacterConstantTooLong},
      {"0 && 'ABCDE'", MessageId::CharacterConstantTooLong},
      {"0x", MessageId::InvalidNumber},
      {"12ab", MessageId::InvalidNumber},
      {"0 && 0x", MessageId::InvalidNumber},
      {"", MessageId::IllegalExpression},
      {"   \n", MessageId::IllegalExpression},
      {"( 1", MessageId::IllegalExpression},
      {"1 )", MessageId::IllegalExpression},
      {"()", MessageId::IllegalExpression},
      {"1 +", MessageId::IllegalExpression},
      {"1 2", MessageId::IllegalExpression},
      {"abc", MessageId::IllegalExpression},
      {"1 + x", MessageId::IllegalExpression},
      {"\"s\"", MessageId::IllegalExpression},
      {"+ -1", MessageId::IllegalExpression},
      {"+ +1", MessageId::IllegalExpression},
      {"+ ~1", MessageId::IllegalExpression},
      {"1 = 1", MessageId::IllegalExpression},
      {"1 ? 2 : 3", MessageId::IllegalExpression, Variant::Macroprocess},
      {"1 ? 2", MessageId::IllegalExpression, Variant::Preprocess},
      {"1 ? 2 3", MessageId::IllegalExpression, Variant::Preprocess},
      {"0 ? 2 : 1 / 0", MessageId::DivisionByZero, Variant::Preprocess},
      {"1 ? 1 / 0 : 2", MessageId::DivisionByZero, Variant::Preprocess},
      {"1 ? 2 : ", MessageId::IllegalExpression, Variant::Preprocess},
  };
  for (const ErrorCase &c : cases) {
    for (bool preprocess : variantsOf(c.variant)) {
      auto raised = raisedBy([&] { evaluateText(c.text, preprocess); });
      // Ends the test if nothing was raised, because the checks below dereference the result.
      ASSERT_TRUE(raised.has_value()) << c.text;
      EXPECT_EQ(raised->index, indexOf(c.id)) << c.text;
      EXPECT_EQ(raised->kind, MessageKind::Error) << c.text;
    }
  }
}

TEST(Evaluator, OctalPrefixWarnsUnlessQuiet) {
  for (bool preprocess : {true, false}) {
    // The count is compared as a difference, since this test does not reset the manager and
    // earlier warnings may be in it.
    const int32_t before = messageManager().warningCount();
    // The 9 is no octal digit, so "09" is read as decimal with one warning and the sum is 10.
    // "010" below is proper octal, giving 8 without a warning.
    EXPECT_EQ(evaluateText("09 + 1", preprocess), 10);
    EXPECT_EQ(messageManager().warningCount(), before + 1);
    EXPECT_EQ(evaluateText("09", preprocess, /*quiet=*/true), 9);
    EXPECT_EQ(evaluateText("010", preprocess), 8);
    EXPECT_EQ(messageManager().warningCount(), before + 1);
  }
}

// Nesting is bounded, so a hostile line ends in Error 246 instead of
// exhausting the stack; ordinary depths still evaluate.
TEST(Evaluator, DeepNestingIsRefusedNotCrashing) {
  const auto nested = [](int depth) {
    return std::string(depth, '(') + "1" + std::string(depth, ')');
  };
  EXPECT_EQ(evaluateText(nested(250), true), 1);
  EXPECT_EQ(evaluateText(std::string(250, '-') + "1", false), 1);
  // An odd number of complements turns 0 into -1, and the minus makes it 1. This mixes signs and a
  // parenthesis at a depth that is still accepted.
  EXPECT_EQ(evaluateText("-(" + std::string(251, '~') + "0)", false), 1);
  // The texts exceed the limit slightly and by far, through parentheses and through signs. The
  // last one is never closed, which ends in the same error.
  for (const std::string &text :
       {nested(300), nested(70000), std::string(70000, '-') + "1", std::string(70000, '(')}) {
    auto raised = raisedBy([&] { evaluateText(text, true); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->index, indexOf(MessageId::IllegalExpression));
  }
  // The operator is right-associative, so each link nests in the last operand of the one before.
  // 20000 links therefore go as deep as 20000 parentheses would and must be refused too.
  std::string chain;
  for (int i = 0; i < 20000; ++i)
    chain += "0 ? 1 : ";
  chain += "2";
  auto raised = raisedBy([&] { evaluateText(chain, true); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->index, indexOf(MessageId::IllegalExpression));
}

TEST(Evaluator, FitsIn32BitsAcceptsSignedAndUnsignedRanges) {
  // The accepted range runs from -2^31 to 2^32 - 1, so a value passes if it fits either the signed
  // or the unsigned reading. The last two checks are one step outside.
  EXPECT_TRUE(fitsIn32Bits(-2147483648LL));
  EXPECT_TRUE(fitsIn32Bits(4294967295LL));
  EXPECT_FALSE(fitsIn32Bits(-2147483649LL));
  EXPECT_FALSE(fitsIn32Bits(4294967296LL));
}

} // namespace
} // namespace kolma
