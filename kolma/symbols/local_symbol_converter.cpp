#include "symbols/local_symbol_converter.h"

#include "base/error.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "text/line.h"
#include "text/token_stream.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "local_symbol_converter";

// The parameter's argument or the local's label, appended to `out`.
void substitute(const Symbol *symbol, const ArgumentList &arguments, TokenVector &out) {
  if (symbol->is(SymbolKind::Parameter)) {
    const auto index = static_cast<std::size_t>(symbol->parameterIndex());
    if (index >= arguments.size())
      raiseInternal(kModule, 3);
    out.insert(out.end(), arguments[index].begin(), arguments[index].end());
  } else {
    symbol->getTokens(out);
  }
}

// Every line of the result is checked against the line-length limit as it
// grows: a body line naming a long argument many times would otherwise be
// held whole in memory before the line builder refuses it.
class ResultLength {
public:
  explicit ResultLength(const TokenVector &result) : result_(result), counted_(result.size()) {}
  void count() {
    for (; counted_ < result_.size(); ++counted_)
      length_.addOrRestart(result_[counted_]);
  }

private:
  const TokenVector &result_;
  std::size_t counted_;
  LineLengthCount length_;
};

} // namespace

LocalSymbolConverter::~LocalSymbolConverter() = default;

const Token *LocalSymbolConverter::next() {
  const Token *token = source_->next();
  if (token != nullptr)
    pending_.push_back(token);
  return token;
}

void LocalSymbolConverter::unget(const Token *token) {
  if (token == nullptr)
    return;
  if (pending_.empty() || pending_.back() != token)
    raiseInternal(kModule, 1);
  pending_.pop_back();
  source_->unget(token);
}

const Token *LocalSymbolConverter::nextNonBlank() {
  const Token *token = next();
  while (token != nullptr && token->is(TokenKind::Blank))
    token = next();
  return token;
}

void LocalSymbolConverter::skipLine() { raiseInternal(kModule, 2); }

template <typename Literal, typename Substitute>
bool LocalSymbolConverter::walk(Literal &&literal, Substitute &&substitute, bool stopAtLongName) {
  // Most tokens are no trigger: they are copied at once, and only a trigger
  // waits in `pending_` for what follows it.
  const auto flush = [&] {
    for (const Token *token : pending_)
      literal(token);
    pending_.clear();
  };
  for (const Token *token = source_->next(); token != nullptr; token = source_->next()) {
    if (token != trigger_) {
      literal(token);
      continue;
    }
    pending_.assign(1, token);
    const Token *name = nextNonBlank();
    if (name == nullptr)
      break;
    if (!name->is(TokenKind::Identifier)) {
      // The trigger and its blanks stay; the token is read again next.
      unget(name);
      flush();
      continue;
    }
    if (stopAtLongName && name->text().size() > kIdentifierLimit) {
      pending_.clear();
      return false;
    }
    const Symbol *symbol = localTable_->lookup(name, true);
    if (symbol == nullptr) {
      // Not ours: maybe a call that the macro processor expands later.
      flush();
      continue;
    }
    pending_.clear();
    substitute(symbol);
  }
  flush();
  return true;
}

void LocalSymbolConverter::convert(TokenVector &into, const ArgumentList &arguments) {
  // The result is built in its own vector, so that a failed expansion
  // leaves nothing of the body in `into`.
  TokenVector result;
  result.swap(into);
  ResultLength length(result);
  walk(
      [&](const Token *token) {
        result.push_back(token);
        length.count();
      },
      [&](const Symbol *symbol) {
        kolma::substitute(symbol, arguments, result);
        length.count();
      },
      false);
  length.count();
  result.swap(into);
}

void LocalSymbolConverter::makePlan(SubstitutionPlan &plan) {
  plan.trigger = trigger_;
  plan.literals.clear();
  plan.steps.clear();
  plan.reusable = walk([&](const Token *token) { plan.literals.push_back(token); },
                       [&](const Symbol *symbol) {
                         plan.steps.push_back({plan.literals.size(), symbol});
                       },
                       true);
}

void LocalSymbolConverter::applyPlan(const SubstitutionPlan &plan, TokenVector &into,
                                     const ArgumentList &arguments) {
  TokenVector result; // as in convert()
  result.swap(into);
  ResultLength length(result);
  const auto literals = plan.literals.begin();
  std::size_t copied = 0;
  for (const SubstitutionPlan::Step &step : plan.steps) {
    result.insert(result.end(), literals + static_cast<std::ptrdiff_t>(copied),
                  literals + static_cast<std::ptrdiff_t>(step.literalsBefore));
    copied = step.literalsBefore;
    length.count();
    substitute(step.symbol, arguments, result);
    length.count();
  }
  result.insert(result.end(), literals + static_cast<std::ptrdiff_t>(copied), plan.literals.end());
  length.count();
  result.swap(into);
}

} // namespace kolma
