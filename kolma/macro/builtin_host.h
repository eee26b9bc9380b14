// The built-in functions of the macro processor and what they need from the
// expander that meets them.
//
// A reference such as ?len(abc) reaches the expander as the trigger and a
// reserved word. The expander hands the keyword to runBuiltin together with
// itself twice: as the reader of the tokens that follow the keyword (the
// arguments, read raw, blanks included) and as the host that expands and
// evaluates argument tokens. The tokens runBuiltin returns replace the
// reference and its arguments.
#pragma once

#include <cstdint>
#include <string>

#include "base/codes.h"
#include "symbols/symbol_table.h"
#include "text/parsing_framework.h"
#include "text/token.h"

namespace kolma {

class BuiltinHost {
public:
  BuiltinHost() = default;
  BuiltinHost(const BuiltinHost &) = delete;
  BuiltinHost &operator=(const BuiltinHost &) = delete;
  virtual ~BuiltinHost();

  // The tokens with every reference in them replaced.
  virtual TokenVector expandTokens(const TokenVector &tokens) = 0;
  // The expanded tokens as text: when they are, blanks aside, exactly one
  // string literal, its content expanded once more; otherwise the texts of
  // the expanded tokens in order. `tokens` receives the text tokenized again.
  virtual std::string expandToText(const TokenVector &tokens, TokenVector &textTokens) = 0;
  // The value of the expanded tokens as an expression (64-bit).
  virtual int64_t evaluate(const TokenVector &tokens) = 0;

  // Whether the reference stands in a macro function body (?delayslot is
  // allowed only there) and whether the line before the current one starts
  // with a branch that has a delay slot.
  virtual bool inMacroBody() const = 0;
  virtual bool previousIsBranch() const = 0;
  // The base of the numbers ?num writes (--base-number).
  virtual BaseCode numberBase() const = 0;
  // Whether ?msg_stderr writes its text on standard error itself (see
  // PassSettings::rawUserMessages).
  virtual bool rawUserMessages() const = 0;
};

// Runs the built-in function of the keyword that was just read after the
// trigger, reading its arguments through `reader`; returns the tokens that
// replace the reference and its arguments. A keyword that is no built-in
// function (a directive, local, labels, include) raises Error 332.
TokenVector runBuiltin(MacroWord keyword, ParsingFramework &reader, BuiltinHost &host);

// The number token that built-ins and numeric variables produce: a value
// outside -2,147,483,648 to 4,294,967,295 reports Warning 540 and keeps its
// low 32 bits.
const Token *makeNumber(int64_t value, BaseCode base);

} // namespace kolma
