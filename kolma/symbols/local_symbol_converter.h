// The body substitution of macro-processor functions.
#pragma once

#include "text/parsing_framework.h"

namespace kolma {

class SymbolTable;
class TokenStream;

// Substitutes the parameters and local symbols of a macro-processor
// function into its body: trigger + blanks + parameter name becomes the
// argument at the parameter's index; trigger + blanks + local name becomes
// the local's unique label; everything else is copied as it stands.
class LocalSymbolConverter : public ParsingFramework {
public:
  // The table and the stream are not owned.
  LocalSymbolConverter(const SymbolTable &localTable, TokenStream &source, const Token *trigger)
      : localTable_(&localTable), source_(&source), trigger_(trigger) {}
  ~LocalSymbolConverter() override;

  // Records the token taken.
  const Token *next() override;
  // Only the last token taken may be given back (internal error otherwise).
  void unget(const Token *token) override;
  const Token *nextNonBlank() override;
  // Not supported: internal error.
  void skipLine() override;

  // Reads the whole stream and appends the converted tokens to `result`.
  void convert(TokenVector &result, const ArgumentList &arguments);

private:
  void flush();

  const SymbolTable *localTable_;
  TokenStream *source_;
  TokenVector pending_;
  TokenVector output_;
  const Token *trigger_;
};

} // namespace kolma
