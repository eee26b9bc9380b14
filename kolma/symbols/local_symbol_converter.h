// The body substitution of macro-processor functions.
#pragma once

#include <cstddef>
#include <vector>

#include "text/parsing_framework.h"

namespace kolma {

class Symbol;
class SymbolTable;
class TokenStream;

// A body read once for one trigger: the tokens that are copied as they
// stand, in order, and after how many of them each parameter or local is
// substituted. A function keeps the plan of its body, so that a call copies
// runs of tokens instead of reading the body token by token and looking up
// every name after a trigger again.
struct SubstitutionPlan {
  struct Step {
    std::size_t literalsBefore = 0;
    const Symbol *symbol = nullptr;
  };
  const Token *trigger = nullptr;
  // False when the body names an over-long identifier after the trigger:
  // its lookup reports a warning at every call, so such a body is read
  // again at every call instead.
  bool reusable = true;
  TokenVector literals;
  std::vector<Step> steps;
};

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
  // Reads the whole stream into `plan` (for this converter's trigger); it
  // stops early, with the plan not reusable, at an over-long name.
  void makePlan(SubstitutionPlan &plan);
  // Appends the tokens of a reusable plan with the arguments substituted:
  // the same tokens as convert() of the body.
  static void applyPlan(const SubstitutionPlan &plan, TokenVector &result,
                        const ArgumentList &arguments);

private:
  // The one reading of the body: `literal(token)` for each token copied as
  // it stands, `substitute(symbol)` for each parameter or local named.
  // False when it stopped at an over-long name (only if `stopAtLongName`).
  template <typename Literal, typename Substitute>
  bool walk(Literal &&literal, Substitute &&substitute, bool stopAtLongName);

  const SymbolTable *localTable_;
  TokenStream *source_;
  TokenVector pending_;
  const Token *trigger_;
};

} // namespace kolma
