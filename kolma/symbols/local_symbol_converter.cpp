#include "symbols/local_symbol_converter.h"

#include "base/error.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "text/line.h"
#include "text/token_stream.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "local_symbol_converter";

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

void LocalSymbolConverter::flush() {
  output_.insert(output_.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void LocalSymbolConverter::convert(TokenVector &result, const ArgumentList &arguments) {
  // Most tokens are no trigger: they go straight to the output, and only a
  // trigger waits in `pending_` for what follows it. The output is the
  // result itself, appended to in place.
  output_.swap(result);
  // Every line of the result is checked against the line-length limit as
  // it grows: a body line naming a long argument many times would
  // otherwise be held whole in memory before the line builder refuses it.
  LineLengthCount lineLength;
  size_t counted = output_.size();
  const auto count = [&] {
    for (; counted < output_.size(); ++counted)
      lineLength.addOrRestart(output_[counted]);
  };
  for (const Token *token = source_->next(); token != nullptr; token = source_->next()) {
    if (token != trigger_) {
      output_.push_back(token);
      count();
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
    const Symbol *symbol = localTable_->lookup(name, true);
    if (symbol == nullptr) {
      // Not ours: maybe a call that the macro processor expands later.
      flush();
      continue;
    }
    pending_.clear();
    if (symbol->is(SymbolKind::Parameter)) {
      const auto index = static_cast<std::size_t>(symbol->parameterIndex());
      if (index >= arguments.size())
        raiseInternal(kModule, 3);
      output_.insert(output_.end(), arguments[index].begin(), arguments[index].end());
    } else {
      symbol->getTokens(output_);
    }
    count();
  }
  flush();
  count();
  output_.swap(result);
}

} // namespace kolma
