// The parsing framework of the two passes: the reading operations of
// ParsingFramework plus the pass's two symbol tables.
#pragma once

#include <cstdint>

#include "symbols/symbol_table.h"
#include "text/parsing_framework.h"

namespace kolma {

class Symbol;

// The base of the processors and expanders: the four operations stay
// abstract (each reads through its own stream) and the two symbol tables of
// the pass are shared: `symbols`, the main table, and `activeMacros`, the
// macros whose expansion is in progress. Neither is owned.
class KolmaParsingFramework : public ParsingFramework {
public:
  KolmaParsingFramework(SymbolTable &symbols, SymbolTable &activeMacros)
      : symbols_(&symbols), activeMacros_(&activeMacros) {}
  ~KolmaParsingFramework() override;

  SymbolTable &symbols() const { return *symbols_; }
  SymbolTable &activeMacros() const { return *activeMacros_; }

  // The main table holds a reserved word of the token's text with that id
  // (looked up without the truncation warning).
  bool isReservedWord(const Token *token, int32_t id) const;
  bool isReservedWord(const Token *token, PreprocessorWord id) const;
  bool isReservedWord(const Token *token, MacroWord id) const;
  // Null for a name in the active table (a macro is not expanded inside its
  // own expansion); otherwise the main table's symbol of the token's text,
  // looked up with the truncation warning. A reserved word may come back
  // as null (names that no other symbol could have are not looked up).
  Symbol *lookupMacro(const Token *token) const;

private:
  SymbolTable *symbols_;
  SymbolTable *activeMacros_;
};

} // namespace kolma
