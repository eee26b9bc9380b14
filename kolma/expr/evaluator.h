// Integer constant expressions: the one evaluator behind '#if'/'#elif', the
// macro processor's numeric arguments and conditions, and the CPU
// description's trial evaluation.
//
// The input holds tokens only (callers expand macros and replace identifiers
// first): numbers, character constants, operators and parentheses. The value
// is a signed 64-bit integer; every operation wraps modulo 2^64.
#pragma once

#include <cstdint>

#include "text/token.h"

namespace kolma {

class TokenStream;

// True when the value is a signed or an unsigned 32-bit number, that is when
// it lies between -2,147,483,648 and 4,294,967,295.
constexpr bool fitsIn32Bits(int64_t value) {
  return value >= -2147483648LL && value <= 4294967295LL;
}

// The recursive-descent evaluator. Made for one expression and used once.
// Every error (Errors 241 to 246) is raised as an Error message that leaves
// evaluate(); Warning 541 (octal prefix on a decimal number) is reported and
// evaluation goes on, unless the evaluator is quiet.
class ExpressionEvaluator {
public:
  // The stream must outlive the evaluator.
  explicit ExpressionEvaluator(TokenStream &input);
  virtual ~ExpressionEvaluator();
  ExpressionEvaluator(const ExpressionEvaluator &) = delete;
  ExpressionEvaluator &operator=(const ExpressionEvaluator &) = delete;

  // Numbers are converted without the octal-prefix warning.
  void setQuiet() { quiet_ = true; }

  // Evaluates the whole stream as one expression; Error 246 when tokens are
  // left over.
  void evaluate(int64_t &value);
  int64_t evaluate() {
    int64_t value = 0;
    evaluate(value);
    return value;
  }

protected:
  // Moves to the next significant token and parses one complete expression
  // of the variant's grammar. With evaluate false the same tokens are parsed
  // and the same syntax errors raised, but nothing is computed and no
  // arithmetic error is raised.
  virtual void parseExpression(int64_t &value, bool evaluate);

  // Parentheses, unary operators and conditionals nest by recursion; deeper
  // nesting than this is refused as an illegal expression (Error 246)
  // instead of exhausting the stack.
  static constexpr int kMaxNesting = 256;
  // Counts one level of nesting for the lifetime of a parsing step.
  class Nesting {
  public:
    explicit Nesting(ExpressionEvaluator &evaluator);
    ~Nesting();
    Nesting(const Nesting &) = delete;
    Nesting &operator=(const Nesting &) = delete;

  private:
    int &depth_;
  };

  // Takes tokens until one that is not a blank, newline or comment.
  void advance();
  const Token *current() const { return current_; }
  bool currentIs(TokenKind kind) const { return current_ != nullptr && current_->is(kind); }
  // The logical-or level: the loosest level common to both variants.
  int64_t parseLogicalOr(bool evaluate);

private:
  int64_t parseBinaryLevel(int level, bool evaluate);
  int64_t parseUnary(bool evaluate);
  int64_t parsePrimary(bool evaluate);
  int64_t parseNested(bool evaluate);
  int64_t characterValue(const Token &token) const;

  TokenStream &input_;
  const Token *current_ = nullptr;
  bool quiet_ = false;
  int depth_ = 0;
};

// The evaluator of '#if' and '#elif': a complete expression is a conditional
// expression (a ? b : c, right-associative).
class PreprocessExpressionEvaluator : public ExpressionEvaluator {
public:
  using ExpressionEvaluator::ExpressionEvaluator;

protected:
  void parseExpression(int64_t &value, bool evaluate) override;
};

// The evaluator of the macro processor and the CPU description: no '? :',
// because '?' is the macro processor's trigger character.
class MacroprocessExpressionEvaluator : public ExpressionEvaluator {
public:
  using ExpressionEvaluator::ExpressionEvaluator;
};

} // namespace kolma
