// What the expanders of both passes share: the Expander base (reading
// operations over one input stream, an output vector) and the stack of
// replacements being rescanned, which keeps the active table in step.
#pragma once

#include <utility>
#include <vector>

#include "pass/kolma_parsing_framework.h"
#include "symbols/symbol_table.h"
#include "text/token_stream.h"

namespace kolma {

class Symbol;

// The macros being expanded, innermost last. A macro is in the active table
// exactly while it is on this stack, however the expansion ends: the
// destructor takes off whatever is left.
class ActiveMacroStack {
public:
  explicit ActiveMacroStack(SymbolTable &activeMacros) : activeMacros_(activeMacros) {}
  ~ActiveMacroStack() {
    while (!empty())
      pop();
  }
  ActiveMacroStack(const ActiveMacroStack &) = delete;
  ActiveMacroStack &operator=(const ActiveMacroStack &) = delete;

  void push(Symbol *symbol) {
    activeMacros_.add(symbol);
    activeMacros_.activationOrder().push_back(symbol);
    symbols_.push_back(symbol);
  }
  void pop() {
    activeMacros_.remove(symbols_.back());
    activeMacros_.activationOrder().pop_back();
    symbols_.pop_back();
  }
  bool empty() const { return symbols_.empty(); }

private:
  SymbolTable &activeMacros_;
  std::vector<Symbol *> symbols_;
};

// The macros whose replacements are being rescanned, innermost last, each
// with the reader of its replacement.
template <typename Reader> class RescanStack {
public:
  explicit RescanStack(SymbolTable &activeMacros) : active_(activeMacros) {}
  ~RescanStack() {
    while (!empty())
      pop();
  }
  RescanStack(const RescanStack &) = delete;
  RescanStack &operator=(const RescanStack &) = delete;

  // Makes the symbol active and returns the reader made of the arguments;
  // the reader stays in place until the next push.
  template <typename... Args> Reader &push(Symbol *symbol, Args &&...args) {
    readers_.emplace_back(std::forward<Args>(args)...);
    active_.push(symbol);
    return readers_.back();
  }
  void pop() {
    active_.pop();
    readers_.pop_back();
  }
  bool empty() const { return readers_.empty(); }
  Reader &top() { return readers_.back(); }

private:
  ActiveMacroStack active_;
  std::vector<Reader> readers_;
};

class Expander : public KolmaParsingFramework {
public:
  Expander(SymbolTable &symbols, SymbolTable &activeMacros)
      : KolmaParsingFramework(symbols, activeMacros) {}
  ~Expander() override;

  // The reading operations read through `input_`.
  const Token *next() override { return input_->next(); }
  void unget(const Token *token) override;
  const Token *nextNonBlank() override { return input_->skipBlanks(); }
  void skipLine() override { input_->skipLine(); }
  // Expands everything the stream yields into `output_`.
  virtual void expand(TokenStream &stream) = 0;

  TokenVector &output() { return output_; }

protected:
  TokenVector output_;
  TokenStream *input_ = nullptr;
};

} // namespace kolma
