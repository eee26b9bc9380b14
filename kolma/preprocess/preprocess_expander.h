// Macro expansion of the '#' pass: the PreprocessExpander.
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
// is rescanned in place by the rules of ordinary lines, so that every level
// is an edit that the list file shows. In a token list (an #if condition,
// #line operands, #error text) the expander builds a new token vector and
// the Text is not touched.
//
// In the C dialect (--cpp-dialect) the arguments of a call are expanded
// first, each with only the macros active that were active at the call, and
// substituted expanded unless '#' or '##' stands next to the parameter: so
// F(F(1)) gives 1, as in C. In an #if condition the expander also evaluates
// "defined NAME" and "defined ( NAME )" as it reads them, before the name
// could be expanded; a "defined" that a macro's replacement produces is
// evaluated the same way (its operand may follow the replacement), and one
// in an argument when the substituted replacement is rescanned, as GNU cpp
// does.
//
// Rescanning is iterative, so that a long chain of macros cannot exhaust the
// call stack: the replacements being rescanned form a stack, the innermost
// one being read. A replacement is read only by its own reader: the
// arguments of a function-like macro found in it must lie in it too.
#pragma once

#include <vector>

#include "pass/expander.h"

namespace kolma {

class Symbol;

// How the '#' pass expands: its own language, or the C dialect; in an #if
// condition or elsewhere.
struct ExpansionMode {
  bool cppDialect = false;
  bool condition = false; // in an #if condition of the C dialect: "defined" is an operator
};

class PreprocessExpander : public Expander {
public:
  PreprocessExpander(SymbolTable &symbols, SymbolTable &activeMacros, ExpansionMode mode = {})
      : Expander(symbols, activeMacros), mode_(mode) {}
  ~PreprocessExpander() override;

  void expand(TokenStream &stream) override;
  // Expands a macro's replacement with the macro active (a rescan).
  void expandReplacement(Symbol *symbol, TokenVector tokens);

private:
  void run(TokenStream &base, RescanStack<TokenBuffer> &rescans);
  // Appends the replacement of a call of the symbol whose name was just read
  // to `replacement`; false, with nothing appended, when the name stays (a
  // function-like name without arguments, a kind that is not a '#' macro).
  bool replacementOf(Symbol *symbol, TokenVector &replacement);
  // The value token of the "defined" operator whose name was just read.
  const Token *definedOperator(TokenStream &base, RescanStack<TokenBuffer> &rescans);

  ExpansionMode mode_;
};

// Appends the replacement of a call of the '#' macro whose name was just
// read from `reader`; false, with nothing appended, for a kind that is not a
// '#' macro, and for a function-like name without '(' unless arguments are
// required (in the Text a function-like name must be followed by its
// arguments: Error 240).
bool macroReplacement(KolmaParsingFramework &reader, Symbol *symbol, TokenVector &replacement,
                      bool argumentsRequired, ExpansionMode mode);

// Whether a token vector holds an identifier: only then can rescanning it
// change anything.
bool holdsIdentifier(const TokenVector &tokens);

} // namespace kolma
