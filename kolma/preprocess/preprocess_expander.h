// Macro expansion of the '#' pass: the Expander base shared with the macro
// processor's expanders, and the PreprocessExpander.
//
// How recursion is stopped
// ------------------------
// A macro's replacement is rescanned for further macros with the macro
// itself in the active table, and lookupMacro() never finds a name that is
// in the active table. So a macro is never expanded inside its own
// expansion, directly or through other macros, and there is no other limit
// on the depth of expansion:
//
//     #define A B
//     #define B A
//     A            A -> B (A active) -> A (A, B active): A stays as it is
//
// Arguments are substituted as collected, not expanded first; the rescan
// expands them, with the called macro already active: with #define F(x) x,
// F(F(1)) gives F(1).
//
// In an ordinary line of the Text, a call is replaced in the Text itself
// (Preprocessor::expandCall): with a simple history the fully expanded
// tokens are one edit; otherwise the substituted list replaces the call and
// a nested Preprocessor rescans it in place, so that every level is an edit
// that the list file shows. In a token list (an #if condition, #line
// operands, #error text, a replacement being rescanned) the expander builds
// a new token vector and the Text is not touched.
#pragma once

#include "text/parsing_framework.h"
#include "text/token_stream.h"

namespace kolma {

class Symbol;
class SymbolTable;

class Expander : public KolmaParsingFramework {
public:
  Expander(SymbolTable &symbols, SymbolTable &activeMacros)
      : KolmaParsingFramework(symbols, activeMacros) {}
  ~Expander() override;

  // slots 1 to 4: read through `input_`.
  const Token *next() override { return input_->next(); }
  void unget(const Token *token) override;
  const Token *nextNonBlank() override { return input_->skipBlanks(); }
  void skipLine() override { input_->skipLine(); }
  // slot 5: expands everything the stream yields into `output_`.
  virtual void expand(TokenStream &stream) = 0;

  TokenVector &output() { return output_; }

protected:
  TokenVector output_;
  TokenStream *input_ = nullptr;
};

class PreprocessExpander : public Expander {
public:
  using Expander::Expander;
  ~PreprocessExpander() override;

  void expand(TokenStream &stream) override;

private:
  // Expands the tokens with the symbol active and appends the result.
  void rescan(Symbol *symbol, TokenVector tokens);
};

// Keeps a macro in the active table for the lifetime of the scope, also when
// an error leaves the expansion.
class ActiveMacroScope {
public:
  ActiveMacroScope(SymbolTable &activeMacros, Symbol *symbol);
  ~ActiveMacroScope();
  ActiveMacroScope(const ActiveMacroScope &) = delete;
  ActiveMacroScope &operator=(const ActiveMacroScope &) = delete;

private:
  SymbolTable &activeMacros_;
  Symbol *symbol_;
};

// Whether a token vector holds an identifier: only then can rescanning it
// change anything.
bool holdsIdentifier(const TokenVector &tokens);

} // namespace kolma
