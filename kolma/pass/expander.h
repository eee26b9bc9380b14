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
