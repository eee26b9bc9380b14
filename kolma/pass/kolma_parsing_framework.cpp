#include "pass/kolma_parsing_framework.h"

#include "symbols/symbol.h"

namespace kolma {

KolmaParsingFramework::~KolmaParsingFramework() = default;

bool KolmaParsingFramework::isReservedWord(const Token *token, int32_t id) const {
  const Symbol *symbol = symbols_->lookup(token, false);
  return symbol != nullptr && symbol->is(SymbolKind::Reserved) && symbol->reservedId() == id;
}

bool KolmaParsingFramework::isReservedWord(const Token *token, PreprocessorWord id) const {
  return isReservedWord(token, static_cast<int32_t>(id));
}

bool KolmaParsingFramework::isReservedWord(const Token *token, MacroWord id) const {
  return isReservedWord(token, static_cast<int32_t>(id));
}

Symbol *KolmaParsingFramework::lookupMacro(const Token *token) const {
  // Most names read are no macro (mnemonics, registers, labels): those that
  // no macro's length and first byte match are refused without a lookup.
  if (!symbols_->mayHoldNonReserved(token->text()))
    return nullptr;
  // Outside an expansion the active table is empty: skip hashing the name
  // for it.
  if (!activeMacros_->empty() && activeMacros_->lookup(token->text(), false) != nullptr)
    return nullptr;
  return symbols_->lookup(token, true);
}

} // namespace kolma
