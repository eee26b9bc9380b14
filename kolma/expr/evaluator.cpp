// Expression evaluation by recursive descent, with precedence climbing for
// the two-operand operators.
//
// An operator's right operand is parsed at the next tighter level, so every
// two-operand level is left-associative. The levels, loosest first:
//
//   ? :  (preprocessor variant only, right-associative)
//   ||   &&   ^   |   &   == !=   < > <= >=   << >>   + -   * / %
//   unary - ~ ! (and +, whose operand is a primary only)
//   primary: number, character constant, ( expression )
//
// Note that '^' binds more loosely than '|': 1 | 2 ^ 3 is (1 | 2) ^ 3 = 0.
//
// Every step takes an `evaluate` flag. The operand that '&&', '||' or '? :'
// does not need is parsed with the flag cleared: the same tokens are read and
// the same syntax errors raised, but nothing is computed, so 0 && 1 / 0 is 0
// without a division error. All arithmetic is done on the unsigned 64-bit
// pattern so that it wraps instead of overflowing.
#include "expr/evaluator.h"

#include "base/error.h"
#include "text/token_stream.h"

namespace kolma {

namespace {

// The two-operand levels, loosest first.
enum Level : int {
  LevelLogicalOr,
  LevelLogicalAnd,
  LevelExclusiveOr,
  LevelOr,
  LevelAnd,
  LevelEquality,
  LevelRelational,
  LevelShift,
  LevelAdditive,
  LevelMultiplicative,
  LevelCount,
};

// The level of a two-operand operator; -1 for any other token.
int operatorLevel(const Token *token) {
  if (token == nullptr)
    return -1;
  switch (token->kind()) {
  case TokenKind::LogicalOr:
    return LevelLogicalOr;
  case TokenKind::LogicalAnd:
    return LevelLogicalAnd;
  case TokenKind::Caret:
    return LevelExclusiveOr;
  case TokenKind::Bar:
    return LevelOr;
  case TokenKind::Ampersand:
    return LevelAnd;
  case TokenKind::Equal:
  case TokenKind::NotEqual:
    return LevelEquality;
  case TokenKind::Less:
  case TokenKind::Greater:
  case TokenKind::LessEqual:
  case TokenKind::GreaterEqual:
    return LevelRelational;
  case TokenKind::ShiftLeft:
  case TokenKind::ShiftRight:
    return LevelShift;
  case TokenKind::Plus:
  case TokenKind::Minus:
    return LevelAdditive;
  case TokenKind::Star:
  case TokenKind::Slash:
  case TokenKind::Percent:
    return LevelMultiplicative;
  default:
    return -1;
  }
}

bool isInsignificant(const Token *token) {
  return token->is(TokenKind::Blank) || token->is(TokenKind::Newline) ||
         token->is(TokenKind::SemicolonComment) || token->is(TokenKind::Comment);
}

int64_t wrap(uint64_t bits) { return static_cast<int64_t>(bits); }
uint64_t bitsOf(int64_t value) { return static_cast<uint64_t>(value); }

int64_t shiftCount(int64_t right) {
  if (right < 0)
    raiseError(MessageId::NegativeShift);
  return right & 31;
}

int64_t divide(int64_t left, int64_t right, bool remainder) {
  if (right == 0)
    raiseError(MessageId::DivisionByZero);
  // The one quotient that does not fit wraps to itself; its remainder is 0.
  if (right == -1)
    return remainder ? 0 : wrap(0 - bitsOf(left));
  return remainder ? left % right : left / right;
}

int64_t apply(TokenKind kind, int64_t left, int64_t right) {
  switch (kind) {
  case TokenKind::Caret:
    return left ^ right;
  case TokenKind::Bar:
    return left | right;
  case TokenKind::Ampersand:
    return left & right;
  case TokenKind::Equal:
    return left == right;
  case TokenKind::NotEqual:
    return left != right;
  case TokenKind::Less:
    return left < right;
  case TokenKind::Greater:
    return left > right;
  case TokenKind::LessEqual:
    return left <= right;
  case TokenKind::GreaterEqual:
    return left >= right;
  case TokenKind::ShiftLeft:
    return wrap(bitsOf(left) << shiftCount(right));
  case TokenKind::ShiftRight:
    return left >> shiftCount(right);
  case TokenKind::Plus:
    return wrap(bitsOf(left) + bitsOf(right));
  case TokenKind::Minus:
    return wrap(bitsOf(left) - bitsOf(right));
  case TokenKind::Star:
    return wrap(bitsOf(left) * bitsOf(right));
  case TokenKind::Slash:
    return divide(left, right, false);
  case TokenKind::Percent:
    return divide(left, right, true);
  default:
    raiseInternal("evaluator", 1);
  }
}

} // namespace

ExpressionEvaluator::Nesting::Nesting(ExpressionEvaluator &evaluator) : depth_(evaluator.depth_) {
  if (++depth_ > kMaxNesting)
    raiseError(MessageId::IllegalExpression);
}

ExpressionEvaluator::Nesting::~Nesting() { --depth_; }

ExpressionEvaluator::ExpressionEvaluator(TokenStream &input) : input_(input) {}
ExpressionEvaluator::~ExpressionEvaluator() = default;

void ExpressionEvaluator::evaluate(int64_t &value) {
  depth_ = 0;
  parseExpression(value, true);
  if (current_ != nullptr)
    raiseError(MessageId::IllegalExpression);
}

void ExpressionEvaluator::advance() {
  const Token *token = input_.next();
  while (token != nullptr && isInsignificant(token))
    token = input_.next();
  current_ = token;
}

void ExpressionEvaluator::parseExpression(int64_t &value, bool evaluate) {
  advance();
  value = parseLogicalOr(evaluate);
}

int64_t ExpressionEvaluator::parseLogicalOr(bool evaluate) {
  return parseBinaryLevel(LevelLogicalOr, evaluate);
}

// The operators of `level` and every tighter level, by precedence climbing:
// an operand, then while an operator of at least `level` follows, its right
// operand is parsed at the next tighter level, so each level stays
// left-associative and a constant expression costs one call per operator,
// not one per level.
int64_t ExpressionEvaluator::parseBinaryLevel(int level, bool evaluate) {
  int64_t value = parseUnary(evaluate);
  for (;;) {
    const int found = operatorLevel(current_);
    if (found < level)
      return value;
    const Token *op = current_;
    advance();
    if (found == LevelLogicalOr || found == LevelLogicalAnd) {
      // A left operand that fixes the result (true for '||', false for
      // '&&') leaves the right one unevaluated; the result is 0 or 1.
      const bool isOr = found == LevelLogicalOr;
      const bool decided = isOr ? value != 0 : value == 0;
      const bool needed = evaluate && !decided;
      const int64_t right = parseBinaryLevel(found + 1, needed);
      value = decided ? (isOr ? 1 : 0) : (needed && right != 0 ? 1 : 0);
      continue;
    }
    const int64_t right = parseBinaryLevel(found + 1, evaluate);
    if (evaluate)
      value = apply(op->kind(), value, right);
  }
}

int64_t ExpressionEvaluator::parseUnary(bool evaluate) {
  if (currentIs(TokenKind::Plus)) {
    // The operand of a unary plus is a primary: + -1 is illegal.
    advance();
    return parsePrimary(evaluate);
  }
  if (!currentIs(TokenKind::Minus) && !currentIs(TokenKind::Tilde) &&
      !currentIs(TokenKind::Exclamation))
    return parsePrimary(evaluate);
  Nesting nesting(*this);
  const TokenKind op = current_->kind();
  advance();
  const int64_t operand = parseUnary(evaluate);
  if (op == TokenKind::Minus)
    return wrap(0 - bitsOf(operand));
  if (op == TokenKind::Tilde)
    return ~operand;
  return operand == 0 ? 1 : 0;
}

int64_t ExpressionEvaluator::parsePrimary(bool evaluate) {
  if (current_ == nullptr)
    raiseError(MessageId::IllegalExpression);
  int64_t value = 0;
  switch (current_->kind()) {
  case TokenKind::Number: {
    // The flag only enables Warning 541; a value beyond 32 bits is kept
    // whole.
    bool overflow = false;
    value = parseNumber(current_->text(), quiet_ ? nullptr : &overflow);
    break;
  }
  case TokenKind::Character:
    value = characterValue(*current_);
    break;
  case TokenKind::LeftParen:
    value = parseNested(evaluate);
    break;
  default:
    raiseError(MessageId::IllegalExpression);
  }
  advance();
  return value;
}

int64_t ExpressionEvaluator::parseNested(bool evaluate) {
  Nesting nesting(*this);
  int64_t value = 0;
  parseExpression(value, evaluate);
  if (!currentIs(TokenKind::RightParen))
    raiseError(MessageId::IllegalExpression);
  return value;
}

// Escapes are not translated: a backslash only makes the next character
// literal ('\n' is the letter n). Each character adds one byte, read as a
// signed 8-bit number, to a 32-bit accumulator whose final pattern is taken
// as unsigned.
int64_t ExpressionEvaluator::characterValue(const Token &token) const {
  const std::string &text = token.text();
  if (text.size() < 3)
    raiseError(MessageId::EmptyCharacterConstant);
  const std::size_t end = text.size() - 1;
  uint32_t value = 0;
  int count = 0;
  for (std::size_t index = 1; index < end; ++index) {
    if (text[index] == '\\' && index + 1 < end)
      ++index;
    if (count == 4)
      raiseError(MessageId::CharacterConstantTooLong);
    const auto byte = static_cast<int8_t>(text[index]);
    value = value * 256u + static_cast<uint32_t>(static_cast<int32_t>(byte));
    ++count;
  }
  return static_cast<int64_t>(value);
}

void PreprocessExpressionEvaluator::parseExpression(int64_t &value, bool evaluate) {
  advance();
  const int64_t condition = parseLogicalOr(evaluate);
  if (!currentIs(TokenKind::Question)) {
    value = condition;
    return;
  }
  // Both operands are complete expressions, so a ? b : c ? d : e groups to
  // the right. Only the chosen operand is evaluated.
  Nesting nesting(*this);
  const bool chooseSecond = condition != 0;
  int64_t second = 0;
  parseExpression(second, evaluate && chooseSecond);
  if (!currentIs(TokenKind::Colon))
    raiseError(MessageId::IllegalExpression);
  int64_t third = 0;
  parseExpression(third, evaluate && !chooseSecond);
  value = chooseSecond ? second : third;
}

} // namespace kolma
