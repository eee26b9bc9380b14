// Macro expansion of the '#' pass: token-list expansion (PreprocessExpander)
// and the replacement of calls in the Text (Preprocessor::expandCall). The
// algorithm is described in preprocess_expander.h.
#include "preprocess/preprocess_expander.h"

#include <algorithm>

#include "preprocess/preprocessor.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"

namespace kolma {

Expander::~Expander() = default;

void Expander::unget(const Token *token) {
  if (token != nullptr)
    input_->unget(token);
}

PreprocessExpander::~PreprocessExpander() = default;

void PreprocessExpander::expand(TokenStream &stream) {
  input_ = &stream;
  while (const Token *token = next()) {
    Symbol *symbol = token->is(TokenKind::Identifier) ? lookupMacro(token) : nullptr;
    if (symbol == nullptr) {
      output_.push_back(token);
      continue;
    }
    switch (symbol->getKind()) {
    case SymbolKind::Predefined:
    case SymbolKind::ObjectMacro: {
      TokenVector replacement;
      symbol->getTokens(replacement);
      rescan(symbol, std::move(replacement));
      break;
    }
    case SymbolKind::FunctionMacro: {
      const Token *look = nextNonBlank();
      if (look == nullptr || !look->is(TokenKind::LeftParen)) {
        // A function-like name without arguments stays as it is.
        output_.push_back(token);
        unget(look);
        break;
      }
      ArgumentList arguments;
      parseArguments(arguments);
      TokenVector replacement;
      symbol->expandMacro(replacement, arguments);
      rescan(symbol, std::move(replacement));
      break;
    }
    default:
      output_.push_back(token);
    }
  }
}

void PreprocessExpander::rescan(Symbol *symbol, TokenVector tokens) {
  // Without a name in it the replacement cannot change: don't bother to make
  // the macro active only to take it right back off.
  if (!holdsIdentifier(tokens)) {
    output_.insert(output_.end(), tokens.begin(), tokens.end());
    return;
  }
  ActiveMacroScope active(activeMacros(), symbol);
  TokenBuffer buffer(std::move(tokens));
  PreprocessExpander inner(symbols(), activeMacros());
  inner.expand(buffer);
  output_.insert(output_.end(), inner.output_.begin(), inner.output_.end());
}

ActiveMacroScope::ActiveMacroScope(SymbolTable &activeMacros, Symbol *symbol)
    : activeMacros_(activeMacros), symbol_(symbol) {
  activeMacros_.add(symbol_);
}

ActiveMacroScope::~ActiveMacroScope() { activeMacros_.remove(symbol_); }

bool holdsIdentifier(const TokenVector &tokens) {
  return std::any_of(tokens.begin(), tokens.end(),
                     [](const Token *token) { return token->is(TokenKind::Identifier); });
}

// ---------------------------------------------------------------- calls in the Text

void Preprocessor::expandTokens(TokenVector &tokens) {
  TokenBuffer buffer(std::move(tokens));
  PreprocessExpander expander(symbols(), activeMacros());
  expander.expand(buffer);
  tokens = std::move(expander.output());
}

void Preprocessor::expandRange(const Range &range, TokenVector &tokens) {
  TextReference reader(input_->text(), range);
  PreprocessExpander expander(symbols(), activeMacros());
  expander.expand(reader);
  tokens = std::move(expander.output());
}

void Preprocessor::expandCall(Symbol *symbol) {
  TokenVector replacement;
  switch (symbol->getKind()) {
  case SymbolKind::Predefined:
  case SymbolKind::ObjectMacro:
    symbol->getTokens(replacement);
    break;
  case SymbolKind::FunctionMacro: {
    // In the Text a function-like name must be followed by its arguments.
    const Token *look = nextNonBlank();
    if (look == nullptr || !look->is(TokenKind::LeftParen)) {
      if (look != nullptr && look->is(TokenKind::Newline))
        unget(look); // the line's end stays for the recovery
      raiseError(MessageId::Error240);
    }
    ArgumentList arguments;
    parseArguments(arguments);
    symbol->expandMacro(replacement, arguments);
    break;
  }
  default:
    return;
  }
  input_->cursorPosition(end_);
  if (simpleHistory_)
    replaceCallByExpansion(symbol, std::move(replacement));
  else
    replaceCallAndRescan(symbol, replacement);
}

void Preprocessor::replaceCallByExpansion(Symbol *symbol, TokenVector replacement) {
  if (holdsIdentifier(replacement)) {
    ActiveMacroScope active(activeMacros(), symbol);
    TokenBuffer buffer(std::move(replacement));
    PreprocessExpander expander(symbols(), activeMacros());
    expander.expand(buffer);
    replacement = std::move(expander.output());
  }
  input_->text().replaceWithTokens(Range(mark_, end_), replacement, true);
}

void Preprocessor::replaceCallAndRescan(Symbol *symbol, const TokenVector &replacement) {
  // The reader is registered before the edit, so its range follows the edit
  // and covers exactly the replacement afterwards.
  TextReference expansion(input_->text(), Range(mark_, end_));
  input_->text().replaceWithTokens(Range(mark_, end_), replacement, true);
  ActiveMacroScope active(activeMacros(), symbol);
  Preprocessor nested(symbols(), activeMacros());
  nested.setInput(expansion, false);
  nested.processAll();
}

} // namespace kolma
