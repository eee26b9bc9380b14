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
// is rescanned in place by the rules of ordinary lines, so that every level
// is an edit that the list file shows. In a token list (an #if condition,
// #line operands, #error text) the expander builds a new token vector and
// the Text is not touched.
//
// Rescanning is iterative, so that a long chain of macros cannot exhaust the
// call stack: the replacements being rescanned form a stack, the innermost
// one being read. A replacement is read only by its own reader: the
// arguments of a function-like macro found in it must lie in it too.
#pragma once

#include <utility>
#include <vector>

#include "symbols/symbol_table.h"
#include "text/parsing_framework.h"
#include "text/token_stream.h"

namespace kolma {

class Symbol;

// The macros whose replacements are being rescanned, innermost last, each
// with the reader of its replacement. A macro is in the active table exactly
// while its frame is on the stack, however the expansion ends.
template <typename Reader> class RescanStack {
public:
  explicit RescanStack(SymbolTable &activeMacros) : activeMacros_(activeMacros) {}
  ~RescanStack() {
    while (!empty())
      pop();
  }
  RescanStack(const RescanStack &) = delete;
  RescanStack &operator=(const RescanStack &) = delete;

  // Makes the symbol active and returns the reader made of the arguments;
  // the reader stays in place until the next push.
  template <typename... Args> Reader &push(Symbol *symbol, Args &&...args) {
    frames_.emplace_back(symbol, std::forward<Args>(args)...);
    activeMacros_.add(symbol);
    return frames_.back().reader;
  }
  void pop() {
    activeMacros_.remove(frames_.back().symbol);
    frames_.pop_back();
  }
  bool empty() const { return frames_.empty(); }
  Reader &top() { return frames_.back().reader; }

private:
  struct Frame {
    template <typename... Args>
    explicit Frame(Symbol *symbol, Args &&...args)
        : symbol(symbol), reader(std::forward<Args>(args)...) {}
    Symbol *symbol;
    Reader reader;
  };

  SymbolTable &activeMacros_;
  std::vector<Frame> frames_;
};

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
  // Expands a macro's replacement with the macro active (a rescan).
  void expandReplacement(Symbol *symbol, TokenVector tokens);

private:
  void run(TokenStream &base, RescanStack<TokenBuffer> &rescans);
  // Appends the replacement of a call of the symbol whose name was just read
  // to `replacement`; false, with nothing appended, when the name stays (a
  // function-like name without arguments, a kind that is not a '#' macro).
  bool replacementOf(Symbol *symbol, TokenVector &replacement);
};

// Whether a token vector holds an identifier: only then can rescanning it
// change anything.
bool holdsIdentifier(const TokenVector &tokens);

} // namespace kolma
