// The symbol model: everything a name can denote in either pass.
//
// A symbol is a name and a kind; the classes below carry the data of each
// kind behind one virtual interface shared by all kinds. An operation that a class does not support
// is an internal error, so a processor that mistakes a kind fails loudly.
//
// Ownership: symbols are made only by the make... factories, which apply the
// identifier length rule (symbol_table.h) and append the new symbol to one
// registry. The registry owns every symbol; tables hold plain pointers, and
// removing a symbol from a table never deletes it. releaseSymbols() deletes
// them all at the end of each pass.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/reproducible.h"
#include "symbols/local_symbol_converter.h"
#include "symbols/symbol_table.h"
#include "text/parsing_framework.h"
#include "text/token.h"

namespace kolma {

class SourceFile;

// Symbol kinds; the numbers are fixed (processors test them).
enum class SymbolKind : int32_t {
  Reserved = 0,      // reserved word (ReservedSymbol)
  Predefined = 1,    // CPU-predefined symbol (PredefinedObjectSymbol)
  ObjectMacro = 2,   // #define without parameters, one-line ?define
  FunctionMacro = 3, // #define with parameters, ?define body form
  AtFunction = 4,    // '@' definition line
  Macro = 5,         // ?macro ... ?endm
  Assign = 6,        // ?assign token list
  Variable = 7,      // ?variable / ?set value
  Parameter = 8,     // formal parameter
  Local = 9,         // macro-local symbol or label
};

static_assert(static_cast<int32_t>(SymbolKind::Macro) == 5);
static_assert(static_cast<int32_t>(SymbolKind::Local) == 9);

// Limits of the symbol model.
inline constexpr int32_t kMaxMacroParameters = 127;
inline constexpr int32_t kMaxLocalSymbols = 64;
// Local-symbol numbering stops when the expansion number reaches this value.
inline constexpr int32_t kExpansionNumberLimit = 65535;

class Symbol {
public:
  Symbol(const Symbol &) = delete;
  Symbol &operator=(const Symbol &) = delete;

  virtual ~Symbol();
  // Appends the function body with parameters and locals
  // substituted (FunctionTypeSymbol).
  virtual void expandFunction(TokenVector &result, const ArgumentList &arguments,
                              const Token *trigger);
  // Appends the replacement with the arguments substituted, '#'
  // stringized and '##' pasted (PreprocessFunctionSymbol).
  virtual void expandMacro(TokenVector &result, const ArgumentList &arguments);
  // Appends the tokens the symbol stands for (token-list kinds; a
  // local symbol gives its unique label).
  virtual void getTokens(TokenVector &out) const;
  // The 0-based position of a parameter.
  virtual int32_t parameterIndex() const;
  // The keyword id of a reserved word.
  virtual int32_t reservedId() const;
  // The number of parameters of a function.
  virtual int32_t getParameterCount() const;
  // Stores the value of a numeric variable and returns it.
  virtual int64_t setValue(int64_t value);
  // The value of a numeric variable.
  virtual int64_t getValue() const;
  // Adds a function to an overload set (Error 321 when refused).
  virtual void addOverload(Symbol *function);
  // The function of an overload set with that many parameters (Error 327
  // when there is none).
  virtual Symbol *selectOverload(int32_t argumentCount) const;
  // Replaces the stored tokens by a copy of these.
  virtual void assignTokens(const TokenVector &tokens);
  // Same name and kind; the classes that carry a definition also
  // compare it.
  virtual bool equals(const Symbol &other) const;

  const std::string &getName() const { return name_; }
  SymbolKind getKind() const { return kind_; }
  bool is(SymbolKind kind) const { return kind_ == kind; }

protected:
  Symbol(std::string name, SymbolKind kind) : name_(std::move(name)), kind_(kind) {}

private:
  std::string name_;
  SymbolKind kind_;
};

class ReservedSymbol : public Symbol {
public:
  ReservedSymbol(std::string name, int32_t id)
      : Symbol(std::move(name), SymbolKind::Reserved), id_(id) {}
  ~ReservedSymbol() override;
  int32_t reservedId() const override { return id_; }

private:
  int32_t id_;
};

class Parameter : public Symbol {
public:
  Parameter(std::string name, int32_t index)
      : Symbol(std::move(name), SymbolKind::Parameter), index_(index) {}
  ~Parameter() override;
  int32_t parameterIndex() const override { return index_; }
  bool equals(const Symbol &other) const override;

private:
  int32_t index_;
};

// A macro-local label: each expansion of its function gives it a new name.
class LocalSymbol : public Symbol {
public:
  explicit LocalSymbol(std::string name) : Symbol(std::move(name), SymbolKind::Local) {}
  ~LocalSymbol() override;
  // The identifier name + expansion number (at least three digits); Error
  // 343 once the expansion number has reached kExpansionNumberLimit.
  void getTokens(TokenVector &out) const override;

private:
  // The label of the last expansion that named the local: a body names its
  // labels more than once, and the label is made and interned only once.
  mutable int32_t labelNumber_ = -1;
  mutable const Token *label_ = nullptr;
};

class ValueTypeSymbol : public Symbol {
public:
  ValueTypeSymbol(std::string name, int64_t value)
      : Symbol(std::move(name), SymbolKind::Variable), value_(value) {}
  ~ValueTypeSymbol() override;
  int64_t setValue(int64_t value) override { return value_ = value; }
  int64_t getValue() const override { return value_; }

private:
  int64_t value_;
};

// A one-line ?define replacement.
class ObjectTypeSymbol : public Symbol {
public:
  ObjectTypeSymbol(std::string name, TokenVector tokens)
      : Symbol(std::move(name), SymbolKind::ObjectMacro), tokens_(std::move(tokens)) {}
  ~ObjectTypeSymbol() override;
  void getTokens(TokenVector &out) const override;

private:
  TokenVector tokens_;
};

// An ?assign token list.
class AssignSymbol : public Symbol {
public:
  AssignSymbol(std::string name, TokenVector tokens)
      : Symbol(std::move(name), SymbolKind::Assign), tokens_(std::move(tokens)) {}
  ~AssignSymbol() override;
  void getTokens(TokenVector &out) const override;
  void assignTokens(const TokenVector &tokens) override { tokens_ = tokens; }

private:
  TokenVector tokens_;
};

// The macro processor's entry for a function name: the definitions of that
// name by parameter count. A set of kind 3 holds exactly one definition of
// kind 3; a set of kind 4 or 5 holds definitions of kind 4 or 5, one per
// parameter count.
class OverloadSymbol : public Symbol {
public:
  OverloadSymbol(std::string name, SymbolKind kind) : Symbol(std::move(name), kind) {}
  ~OverloadSymbol() override;
  // Error 321 when the set refuses the definition.
  void addOverload(Symbol *function) override;
  // Error 327 when no definition takes that many arguments.
  Symbol *selectOverload(int32_t argumentCount) const override;
  const std::map<int32_t, Symbol *> &overloads() const { return overloads_; }

private:
  std::map<int32_t, Symbol *> overloads_;
};

// A multi-line macro-processor function (kind 3, 4 or 5).
class FunctionTypeSymbol : public Symbol {
public:
  FunctionTypeSymbol(std::string name, SymbolKind kind, TokenVector body, int32_t parameterCount)
      : Symbol(std::move(name), kind), body_(std::move(body)), parameterCount_(parameterCount) {}
  ~FunctionTypeSymbol() override;
  // Substitutes through a LocalSymbolConverter, by the plan of the body
  // made at the first call with this trigger; afterwards the expansion
  // number advances when the function has parameters or locals. A null
  // trigger is an internal error.
  void expandFunction(TokenVector &result, const ArgumentList &arguments,
                      const Token *trigger) override;
  int32_t getParameterCount() const override { return parameterCount_; }

  SymbolTable &localTable() { return localTable_; }
  const SymbolTable &localTable() const { return localTable_; }
  const TokenVector &body() const { return body_; }

  // Where the body's first line stands in the defining file (for the notes
  // of messages raised in a call); none by default.
  void setBodyStart(const SourceFile *file, int32_t line) {
    bodyFile_ = file;
    bodyLine_ = line;
  }
  const SourceFile *bodyFile() const { return bodyFile_; }
  int32_t bodyLine() const { return bodyLine_; }

private:
  SymbolTable localTable_;
  TokenVector body_;
  SubstitutionPlan plan_;
  int32_t parameterCount_;
  const SourceFile *bodyFile_ = nullptr;
  int32_t bodyLine_ = 0;
};

// A '#define' macro: its replacement list.
class PreprocessMacro : public Symbol {
public:
  ~PreprocessMacro() override;
  const TokenVector &replacement() const { return replacement_; }

  // The '#define' line (for the notes of messages raised while the
  // replacement is rescanned); none by default.
  void setDefinition(const SourceFile *file, int32_t line) {
    definitionFile_ = file;
    definitionLine_ = line;
  }
  const SourceFile *definitionFile() const { return definitionFile_; }
  int32_t definitionLine() const { return definitionLine_; }

protected:
  PreprocessMacro(std::string name, SymbolKind kind, TokenVector replacement)
      : Symbol(std::move(name), kind), replacement_(std::move(replacement)) {}

private:
  TokenVector replacement_;
  const SourceFile *definitionFile_ = nullptr;
  int32_t definitionLine_ = 0;
};

// An object-like '#define' macro (kind 2).
class PreprocessObjectSymbol : public PreprocessMacro {
public:
  PreprocessObjectSymbol(std::string name, TokenVector replacement)
      : PreprocessObjectSymbol(std::move(name), SymbolKind::ObjectMacro, std::move(replacement)) {}
  ~PreprocessObjectSymbol() override;
  void getTokens(TokenVector &out) const override;
  bool equals(const Symbol &other) const override;

protected:
  PreprocessObjectSymbol(std::string name, SymbolKind kind, TokenVector replacement)
      : PreprocessMacro(std::move(name), kind, std::move(replacement)) {}
};

// A symbol the CPU description predefines (kind 1): expanded like an
// object-like macro, but never redefined or undefined.
class PredefinedObjectSymbol : public PreprocessObjectSymbol {
public:
  PredefinedObjectSymbol(std::string name, TokenVector replacement)
      : PreprocessObjectSymbol(std::move(name), SymbolKind::Predefined, std::move(replacement)) {}
  ~PredefinedObjectSymbol() override;
};

// __LINE__ and __FILE__ of the C dialect: predefined symbols whose tokens
// tell where the line being processed (the line messages name) stands: its
// number, or its file name as opened (through the run's path mappings,
// `names`) in a string. A #line directive changes both, as it changes
// message positions.
class SourcePositionSymbol : public PredefinedObjectSymbol {
public:
  enum class Part { Line, File };
  SourcePositionSymbol(std::string name, Part part, const ReproducibleOutput &names)
      : PredefinedObjectSymbol(std::move(name), {}), part_(part), names_(names) {}
  ~SourcePositionSymbol() override;
  void getTokens(TokenVector &out) const override;

private:
  Part part_;
  const ReproducibleOutput &names_;
};

// A function-like '#define' macro (kind 3).
class PreprocessFunctionSymbol : public PreprocessMacro {
public:
  PreprocessFunctionSymbol(std::string name, TokenVector replacement, int32_t parameterCount,
                           bool variadic = false);
  ~PreprocessFunctionSymbol() override;
  // Error 292 (with the name) when the argument count differs from the
  // parameter count. Arguments are substituted as collected (the caller's
  // rescan expands them).
  void expandMacro(TokenVector &result, const ArgumentList &arguments) override;
  int32_t getParameterCount() const override { return parameterCount_; }
  bool equals(const Symbol &other) const override;

  // The C dialect's call, in two steps. gatherArguments() makes the
  // collected arguments one per parameter: "()" and "( )" are one empty
  // argument, the variable arguments of a variadic macro (its last
  // parameter) are joined with their commas into one, and they may be left
  // out; any other count is Error 292. An argument is a sequence of tokens:
  // the blanks at its two ends are dropped (those of the replacement around
  // the parameter stay), so that with #define P(a) (a) the call P( 1) is
  // (1), also when it is made a string later, and #define E(a) .a makes
  // E( word) .word, as in C.
  // expandCArguments() then substitutes as C does: a parameter next to
  // neither '#' nor '##' takes its argument from `expanded` (the arguments
  // macro-expanded beforehand, one per parameter); '#' makes a string of the
  // argument with each run of blanks inside one space; an empty argument
  // next to '##' vanishes with the operator, and so does the comma of
  // ", ## __VA_ARGS__" when the variable arguments are left out (not when
  // they are given empty: F(a,) keeps it, as GNU C).
  // "__VA_OPT__ ( tokens )" in a variadic macro stands for the tokens when
  // the variable arguments, expanded, hold a token, and for nothing
  // otherwise (an operand of '##' that vanishes, like an empty argument).
  // gatherArguments() tells whether the variable arguments were left out,
  // and whether a blank stood before them in the call (in ", ## __VA_ARGS__"
  // the comma is not pasted and they follow it as written, as in GNU C).
  struct VariableArguments {
    bool leftOut = false;
    bool spaced = false;
  };
  VariableArguments gatherArguments(ArgumentList &arguments) const;
  // Whether the argument of parameter `index` is substituted somewhere
  // without '#' or '##' next to it (only then is it expanded beforehand).
  bool expandsArgument(std::size_t index) const;
  void expandCArguments(TokenVector &result, const ArgumentList &arguments,
                        std::span<const TokenVector *const> expanded,
                        VariableArguments variableArguments) const;
  bool isVariadic() const { return variadic_; }

  SymbolTable &parameters() { return parameters_; }
  const SymbolTable &parameters() const { return parameters_; }

private:
  SymbolTable parameters_;
  int32_t parameterCount_;
  bool variadic_;
  bool optional_;  // a variadic macro whose replacement holds __VA_OPT__
  bool operators_; // the replacement holds '#', '##' or __VA_OPT__
  // Per parameter, whether expandsArgument(); found at the first call.
  mutable std::vector<bool> expandedParameters_;
  // Per replacement token, the index of the parameter it names, else -1;
  // found at the first call, so that a call looks up no name.
  const std::vector<int32_t> &parameterPlan() const;
  mutable std::vector<int32_t> parameterPlan_;
};

// Factories. Each applies the identifier length rule to the name (all but
// makeReserved) and registers the symbol in the pass registry.
ReservedSymbol *makeReserved(std::string name, int32_t id);
// The replacement is '##'-pasted once (Errors 282, 283).
PredefinedObjectSymbol *makePredefined(std::string name, const TokenVector &tokens);
PreprocessObjectSymbol *makePreprocessObject(std::string name, const TokenVector &tokens);
SourcePositionSymbol *makeSourcePosition(std::string name, SourcePositionSymbol::Part part,
                                         const ReproducibleOutput &names);
// Error 291 above 127 parameters; Errors 282, 283 for '##' at either end;
// Error 284 for '#' not followed by a parameter name. The replacement is
// stored unchanged.
// A variadic macro's last parameter takes the variable arguments.
PreprocessFunctionSymbol *makePreprocessFunction(std::string name,
                                                 const std::vector<std::string> &parameterNames,
                                                 const TokenVector &tokens, bool variadic = false);
ObjectTypeSymbol *makeObject(std::string name, const TokenVector &tokens);
AssignSymbol *makeAssign(std::string name, const TokenVector &tokens);
ValueTypeSymbol *makeVariable(std::string name, int64_t value);
Parameter *makeParameter(std::string name, int32_t index);
LocalSymbol *makeLocal(std::string name);
// `symbols` holds the function's Parameters and LocalSymbols (any other kind
// is an internal error); Error 326 above 127 parameters, Error 320 above 64
// locals. `kind` is 3, 4 or 5.
FunctionTypeSymbol *makeFunction(std::string name, SymbolKind kind,
                                 const std::vector<Symbol *> &symbols, const TokenVector &body);
OverloadSymbol *makeOverload(std::string name, SymbolKind kind);

// Deletes every symbol made since the last release (end of each pass).
void releaseSymbols();
// The number of symbols the registry holds.
std::size_t registeredSymbolCount();

// The run-wide expansion number that makes local labels unique.
int32_t expansionNumber();
void setExpansionNumber(int32_t number);

// '#define' substitution helpers, shared with the preprocessor's expander.
// Token pasting: "a ## b" joins identifiers and numbers into the tokens their
// joined text scans to; other pairs stay side by side. '##' with nothing
// before it raises Error 282, with nothing after it Error 283.
TokenVector pasteTokens(const TokenVector &tokens);
// The string token for an argument: its texts between double quotes, each
// backslash and double quote escaped by a backslash.
const Token *stringize(const TokenVector &argument);
// The C form of the same: blanks at either end dropped, each run of blanks
// inside one space, and backslashes and double quotes escaped only inside
// string and character constants.
const Token *stringizeC(const TokenVector &argument);

} // namespace kolma
