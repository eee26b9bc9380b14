#include "symbols/symbol.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/reproducible.h"
#include "symbols/local_symbol_converter.h"
#include "text/line.h"
#include "text/token_stream.h"

namespace kolma {

namespace {

// Internal errors of this module carry the slot of the unsupported operation
// as their place number; other checks use the numbers from 20 up.
constexpr std::string_view kModule = "symbol";

// Holds each symbol in its own heap allocation, so the plain pointers in tables and overload sets
// stay valid while the vector grows.
std::vector<std::unique_ptr<Symbol>> &registry() {
  static std::vector<std::unique_ptr<Symbol>> symbols;
  return symbols;
}

// Read by LocalSymbol::getTokens and advanced by FunctionTypeSymbol::expandFunction. It is shared
// by all functions, so two different macros do not reuse a number below the limit.
int32_t currentExpansionNumber = 0;

template <class T, class... Args> T *registerSymbol(Args &&...args) {
  auto symbol = std::make_unique<T>(std::forward<Args>(args)...);
  // The plain pointer has to be taken before the move, which leaves `symbol` null.
  T *made = symbol.get();
  registry().push_back(std::move(symbol));
  return made;
}

// Null when the list is empty or holds only blanks; callers must test for it.
const Token *firstNonBlank(const TokenVector &tokens) {
  auto found = std::find_if(tokens.begin(), tokens.end(),
                            [](const Token *token) { return !token->is(TokenKind::Blank); });
  return found == tokens.end() ? nullptr : *found;
}

const Token *lastNonBlank(const TokenVector &tokens) {
  auto found = std::find_if(tokens.rbegin(), tokens.rend(),
                            [](const Token *token) { return !token->is(TokenKind::Blank); });
  return found == tokens.rend() ? nullptr : *found;
}

// '##' may not stand first or last in a replacement list.
void checkPasteEnds(const TokenVector &tokens) {
  // Outer blanks do not count, and an empty or all-blank list passes. A lone '##' is both first
  // and last, and is reported as the start error.
  const Token *first = firstNonBlank(tokens);
  if (first != nullptr && first->is(TokenKind::DoubleHash))
    raiseError(MessageId::PasteAtDefinitionStart);
  const Token *last = lastNonBlank(tokens);
  if (last != nullptr && last->is(TokenKind::DoubleHash))
    raiseError(MessageId::PasteAtDefinitionEnd);
}

// The parameter a token names in a '#define' function's parameter table.
const Symbol *parameterNamed(const SymbolTable &parameters, const Token *token) {
  if (token == nullptr || !token->is(TokenKind::Identifier))
    return nullptr;
  return parameters.lookup(token, false);
}

// Index of the first non-blank token after `index`, or tokens.size().
std::size_t skipBlanksFrom(const TokenVector &tokens, std::size_t index) {
  while (index < tokens.size() && tokens[index]->is(TokenKind::Blank))
    ++index;
  return index;
}

bool isBlankOrComment(const Token *token) {
  return token->is(TokenKind::Blank) || token->is(TokenKind::Comment);
}

bool isOptionalName(const Token *token) {
  return token->is(TokenKind::Identifier) && token->text() == "__VA_OPT__";
}

// The index of the ')' that closes the '(' at `open`, or tokens.size().
std::size_t closingParenthesis(const TokenVector &tokens, std::size_t open) {
  int32_t depth = 0;
  for (std::size_t index = open; index < tokens.size(); ++index) {
    if (tokens[index]->is(TokenKind::LeftParen))
      ++depth;
    else if (tokens[index]->is(TokenKind::RightParen) && --depth == 0)
      return index;
  }
  return tokens.size();
}

bool isPastable(const Token *token) {
  return token->is(TokenKind::Identifier) || token->is(TokenKind::Number);
}

// True for an empty text, and a leading digit is accepted too; scansAsOneIdentifier therefore
// checks the first character of the left operand itself.
bool isIdentifierText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return isIdentifierStart(static_cast<unsigned char>(c)) ||
           isDigitChar(static_cast<unsigned char>(c));
  });
}

// An identifier followed by a text of identifier characters only scans as
// the one identifier they spell: the paste needs no scanner then.
bool scansAsOneIdentifier(const Token *left, const Token *right) {
  // "ab" with "12" qualifies and gives "ab12". A Number on the left, as in "12" with "ab", does
  // not, so pasteTokens leaves that text to the scanner.
  return left->is(TokenKind::Identifier) && !left->text().empty() &&
         isIdentifierStart(static_cast<unsigned char>(left->text()[0])) &&
         isIdentifierText(left->text()) && isIdentifierText(right->text());
}

} // namespace

// ---- Symbol: every operation a kind does not support is an internal error ----

Symbol::~Symbol() = default;

void Symbol::expandFunction(TokenVector &, const ArgumentList &, const Token *) {
  raiseInternal(kModule, 1);
}
void Symbol::expandMacro(TokenVector &, const ArgumentList &) { raiseInternal(kModule, 2); }
void Symbol::getTokens(TokenVector &) const { raiseInternal(kModule, 3); }
// The operations with a result have no return statement here: they rely on raiseInternal not
// returning.
int32_t Symbol::parameterIndex() const { raiseInternal(kModule, 4); }
int32_t Symbol::reservedId() const { raiseInternal(kModule, 5); }
int32_t Symbol::getParameterCount() const { raiseInternal(kModule, 6); }
int64_t Symbol::setValue(int64_t) { raiseInternal(kModule, 7); }
int64_t Symbol::getValue() const { raiseInternal(kModule, 8); }
void Symbol::addOverload(Symbol *) { raiseInternal(kModule, 9); }
Symbol *Symbol::selectOverload(int32_t) const { raiseInternal(kModule, 10); }
void Symbol::assignTokens(const TokenVector &) { raiseInternal(kModule, 11); }

// The overrides that compare a definition call this first, so a difference in kind or name already
// settles the answer for them.
bool Symbol::equals(const Symbol &other) const {
  return kind_ == other.kind_ && name_ == other.name_;
}

// ---- the classes ----

ReservedSymbol::~ReservedSymbol() = default;
Parameter::~Parameter() = default;
LocalSymbol::~LocalSymbol() = default;
ValueTypeSymbol::~ValueTypeSymbol() = default;
ObjectTypeSymbol::~ObjectTypeSymbol() = default;
AssignSymbol::~AssignSymbol() = default;
OverloadSymbol::~OverloadSymbol() = default;
FunctionTypeSymbol::~FunctionTypeSymbol() = default;
PreprocessMacro::~PreprocessMacro() = default;
PreprocessObjectSymbol::~PreprocessObjectSymbol() = default;
PredefinedObjectSymbol::~PredefinedObjectSymbol() = default;
PreprocessFunctionSymbol::PreprocessFunctionSymbol(std::string name, TokenVector replacement,
                                                   int32_t parameterCount, bool variadic)
    : PreprocessMacro(std::move(name), SymbolKind::FunctionMacro, std::move(replacement)),
      parameterCount_(parameterCount), variadic_(variadic),
      optional_(variadic && std::any_of(this->replacement().begin(), this->replacement().end(),
                                        isOptionalName)),
      operators_(optional_ || std::any_of(this->replacement().begin(), this->replacement().end(),
                                          [](const Token *token) {
                                            return token->is(TokenKind::Hash) ||
                                                   token->is(TokenKind::DoubleHash);
                                          })) {}
PreprocessFunctionSymbol::~PreprocessFunctionSymbol() = default;
SourcePositionSymbol::~SourcePositionSymbol() = default;

// The position counts as well: a parameter `a` at index 0 does not equal an `a` at index 1.
bool Parameter::equals(const Symbol &other) const {
  const auto *parameter = dynamic_cast<const Parameter *>(&other);
  return parameter != nullptr && Symbol::equals(other) && index_ == parameter->index_;
}

void LocalSymbol::getTokens(TokenVector &out) const {
  const int32_t number = currentExpansionNumber;
  if (number >= kExpansionNumberLimit)
    raiseError(MessageId::TooManyMacroExpansions);
  if (number == labelNumber_) {
    out.push_back(label_);
    return;
  }
  // The number with at least three digits after the name.
  char digits[16];
  const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  const auto count = static_cast<size_t>(end - digits);
  const size_t zeros = count < 3 ? 3 - count : 0;
  std::string label;
  label.reserve(getName().size() + zeros + count);
  label += getName();
  label.append(zeros, '0');
  label.append(digits, count);
  label_ = intern(label, TokenKind::Identifier);
  labelNumber_ = number;
  out.push_back(label_);
}

void ObjectTypeSymbol::getTokens(TokenVector &out) const {
  out.insert(out.end(), tokens_.begin(), tokens_.end());
}

void AssignSymbol::getTokens(TokenVector &out) const {
  out.insert(out.end(), tokens_.begin(), tokens_.end());
}

// The kind of the set, not of the function, selects the rule. After a two-parameter macro, a
// three-parameter '@' function is accepted but a second two-parameter one is refused. The kind is
// tested before the count is asked for, so a symbol without a parameter count gets the
// redefinition error and not an internal one.
void OverloadSymbol::addOverload(Symbol *function) {
  const SymbolKind kind = function->getKind();
  const bool accepted = is(SymbolKind::FunctionMacro)
                            ? kind == SymbolKind::FunctionMacro && overloads_.empty()
                            : (kind == SymbolKind::AtFunction || kind == SymbolKind::Macro) &&
                                  overloads_.count(function->getParameterCount()) == 0;
  if (!accepted)
    raiseError(MessageId::SymbolRedefined, getName());
  overloads_.emplace(function->getParameterCount(), function);
}

// The count must match exactly; there is no fallback to a definition with more or fewer
// parameters.
Symbol *OverloadSymbol::selectOverload(int32_t argumentCount) const {
  auto found = overloads_.find(argumentCount);
  if (found == overloads_.end())
    raiseError(MessageId::MacroArgumentCount, getName());
  return found->second;
}

void FunctionTypeSymbol::expandFunction(TokenVector &result, const ArgumentList &arguments,
                                        const Token *trigger) {
  if (trigger == nullptr)
    raiseInternal(kModule, 20);
  result.reserve(result.size() + body_.size() + 16); // arguments are short
  if (plan_.trigger != trigger) {
    TokenSpanReader body(body_);
    LocalSymbolConverter(localTable_, body, trigger).makePlan(plan_);
  }
  if (plan_.reusable) {
    LocalSymbolConverter::applyPlan(plan_, result, arguments);
  } else {
    TokenSpanReader body(body_);
    LocalSymbolConverter(localTable_, body, trigger).convert(result, arguments);
  }
  // One number per expansion, shared by all its locals. Beyond the limit
  // every local raises Error 343, so the number need not grow further.
  if (!localTable_.empty() && currentExpansionNumber < kExpansionNumberLimit)
    ++currentExpansionNumber;
}

void PreprocessObjectSymbol::getTokens(TokenVector &out) const {
  out.insert(out.end(), replacement().begin(), replacement().end());
}

void SourcePositionSymbol::getTokens(TokenVector &out) const {
  const MessageLine *line = messageManager().currentLine();
  std::string fileName;
  int32_t number = 0;
  if (line != nullptr) {
    const bool overridden = line->lineOverride(fileName, number);
    if (!overridden)
      number = std::max(line->lineNumber(), 0);
    // The name as opened: the main file as named on the command line, an
    // included file by the path under which it was found.
    const auto *buffer = dynamic_cast<const LineBuffer *>(line);
    const SourceFile *file = buffer != nullptr ? buffer->file() : nullptr;
    if (fileName.empty() && file != nullptr)
      fileName = file->level() == 0 ? file->name() : file->displayName();
  }
  if (part_ == Part::Line) {
    out.push_back(numberToken(number, BaseDecimal));
    return;
  }
  std::string text = "\"";
  for (const char c : names_.outputPath(fileName)) {
    if (c == '\\' || c == '"')
      text += '\\';
    text += c;
  }
  text += '"';
  out.push_back(intern(text, TokenKind::String));
}

// The cast to the common base is enough because Symbol::equals also compares the kind, which rules
// out a function-like macro. The lists are compared by token pointer, blanks included, so equal
// spelling counts only where both hold the same Token objects.
bool PreprocessObjectSymbol::equals(const Symbol &other) const {
  const auto *macro = dynamic_cast<const PreprocessMacro *>(&other);
  return macro != nullptr && Symbol::equals(other) && replacement() == macro->replacement();
}

const std::vector<int32_t> &PreprocessFunctionSymbol::parameterPlan() const {
  const TokenVector &list = replacement();
  if (parameterPlan_.size() != list.size()) {
    parameterPlan_.clear();
    parameterPlan_.reserve(list.size());
    for (const Token *token : list) {
      const Symbol *parameter = parameters_.empty() ? nullptr : parameterNamed(parameters_, token);
      parameterPlan_.push_back(parameter != nullptr ? parameter->parameterIndex() : -1);
    }
  }
  return parameterPlan_;
}

void PreprocessFunctionSymbol::expandMacro(TokenVector &result, const ArgumentList &arguments) {
  if (arguments.size() != static_cast<std::size_t>(parameterCount_))
    raiseError(MessageId::DefineArgumentCount, getName());
  const TokenVector &list = replacement();
  // The substitution is written straight after what the result holds; only
  // a list that holds '##' (from the replacement or an argument) is pasted,
  // so the common call costs no vector of its own.
  const std::size_t start = result.size();
  std::size_t argumentTokens = 0;
  for (const TokenVector &argument : arguments)
    argumentTokens += argument.size();
  result.reserve(start + list.size() + argumentTokens);
  const std::vector<int32_t> &plan = parameterPlan();
  bool pastes = false;
  for (std::size_t index = 0; index < list.size(); ++index) {
    const Token *token = list[index];
    if (token->is(TokenKind::Hash)) {
      const std::size_t operand = skipBlanksFrom(list, index + 1);
      if (operand < list.size() && plan[operand] >= 0) {
        result.push_back(stringize(arguments[static_cast<std::size_t>(plan[operand])]));
        index = operand;
        continue;
      }
    } else if (plan[index] >= 0) {
      const TokenVector &argument = arguments[static_cast<std::size_t>(plan[index])];
      for (const Token *argumentToken : argument)
        pastes = pastes || argumentToken->is(TokenKind::DoubleHash);
      result.insert(result.end(), argument.begin(), argument.end());
      continue;
    }
    pastes = pastes || token->is(TokenKind::DoubleHash);
    result.push_back(token);
  }
  if (!pastes)
    return;
  const TokenVector substituted(result.begin() + static_cast<std::ptrdiff_t>(start), result.end());
  result.resize(start);
  const TokenVector pasted = pasteTokens(substituted);
  result.insert(result.end(), pasted.begin(), pasted.end());
}

bool PreprocessFunctionSymbol::equals(const Symbol &other) const {
  const auto *function = dynamic_cast<const PreprocessFunctionSymbol *>(&other);
  return function != nullptr && Symbol::equals(other) && variadic_ == function->variadic_ &&
         parameters_.equals(function->parameters_) && replacement() == function->replacement();
}

PreprocessFunctionSymbol::VariableArguments
PreprocessFunctionSymbol::gatherArguments(ArgumentList &arguments) const {
  const auto count = static_cast<std::size_t>(parameterCount_);
  bool leftOut = false;
  // "( )" is "()": blanks alone are no argument.
  if (arguments.size() == 1 &&
      std::all_of(arguments.front().begin(), arguments.front().end(), isBlankOrComment))
    arguments.clear();
  // "()" is one empty argument in C, not none; for a macro of variable
  // arguments only, it leaves them out.
  if (arguments.empty() && count > 0) {
    arguments.emplace_back();
    leftOut = variadic_ && count == 1;
  }
  if (variadic_ && arguments.size() + 1 == count) {
    arguments.emplace_back();
    leftOut = true;
  } else if (variadic_ && arguments.size() > count) {
    TokenVector &rest = arguments[count - 1];
    const Token *comma = intern(",", TokenKind::Comma);
    for (std::size_t index = count; index < arguments.size(); ++index) {
      rest.push_back(comma);
      rest.insert(rest.end(), arguments[index].begin(), arguments[index].end());
    }
    arguments.resize(count);
  }
  if (arguments.size() != count)
    raiseError(MessageId::DefineArgumentCount, getName());
  const bool spaced =
      variadic_ && !arguments.back().empty() && isBlankOrComment(arguments.back().front());
  for (TokenVector &argument : arguments)
    trimBlanksAndComments(argument);
  return {leftOut, spaced};
}

bool PreprocessFunctionSymbol::expandsArgument(std::size_t index) const {
  // Found once, at the first call: the parameters stay as defined.
  if (expandedParameters_.empty()) {
    expandedParameters_.assign(static_cast<std::size_t>(parameterCount_) + 1, false);
    // Whether __VA_OPT__ stands for its tokens depends on the variable
    // arguments expanded.
    if (optional_)
      expandedParameters_[static_cast<std::size_t>(parameterCount_) - 1] = true;
    const TokenVector &list = replacement();
    const Token *before = nullptr; // the last non-blank token before `at`
    for (std::size_t at = 0; at < list.size(); ++at) {
      const Token *token = list[at];
      if (token->is(TokenKind::Blank))
        continue;
      if (const Symbol *parameter = parameterNamed(parameters_, token)) {
        const std::size_t after = skipBlanksFrom(list, at + 1);
        const bool operand = (before != nullptr &&
                              (before->is(TokenKind::Hash) || before->is(TokenKind::DoubleHash))) ||
                             (after < list.size() && list[after]->is(TokenKind::DoubleHash));
        if (!operand)
          expandedParameters_[static_cast<std::size_t>(parameter->parameterIndex())] = true;
      }
      before = token;
    }
  }
  return index < expandedParameters_.size() && expandedParameters_[index];
}

void PreprocessFunctionSymbol::expandCArguments(TokenVector &result, const ArgumentList &arguments,
                                                std::span<const TokenVector *const> expanded,
                                                VariableArguments variableArguments) const {
  const TokenVector &list = replacement();
  const std::size_t start = result.size();
  // Room for the substitution, growing the result geometrically (it may be
  // the output of a long line, written call after call).
  std::size_t argumentTokens = 0;
  for (std::size_t index = 0; index < arguments.size(); ++index)
    argumentTokens += std::max(arguments[index].size(), expanded[index]->size());
  const std::size_t needed = start + list.size() + argumentTokens + 1;
  if (needed > result.capacity())
    result.reserve(std::max(needed, 2 * result.capacity()));
  // Most replacements hold no '#', '##' or __VA_OPT__: each parameter stands
  // for its argument expanded.
  if (!operators_) {
    const std::vector<int32_t> &plan = parameterPlan();
    for (std::size_t index = 0; index < list.size(); ++index) {
      if (plan[index] >= 0) {
        const TokenVector &argument = *expanded[static_cast<std::size_t>(plan[index])];
        result.insert(result.end(), argument.begin(), argument.end());
      } else {
        result.push_back(list[index]);
      }
    }
    return;
  }
  const auto isEmpty = [](const TokenVector &argument) {
    return firstNonBlank(argument) == nullptr;
  };
  // __VA_OPT__ ( ... ): where it stands for nothing, the index of its ')'.
  const bool optionalPresent = optional_ && !isEmpty(*expanded.back());
  const auto leftOutGroup = [&](std::size_t at) -> std::size_t {
    if (!optional_ || optionalPresent || at >= list.size() || !isOptionalName(list[at]))
      return 0;
    const std::size_t open = skipBlanksFrom(list, at + 1);
    if (open >= list.size() || !list[open]->is(TokenKind::LeftParen))
      return 0;
    return closingParenthesis(list, open);
  };
  std::size_t keptGroupEnd = list.size(); // the ')' of the __VA_OPT__ whose tokens stay
  bool pastes = false;
  bool leftEmpty = false; // the operand written last was an empty argument
  bool rawNext = false;   // the next operand is the right side of '##'
  for (std::size_t index = 0; index < list.size(); ++index) {
    const Token *token = list[index];
    const Symbol *parameter = parameterNamed(parameters_, token);
    if (index == keptGroupEnd) {
      keptGroupEnd = list.size();
      continue;
    }
    if (optional_ && isOptionalName(token)) {
      if (const std::size_t end = leftOutGroup(index)) {
        index = end;
        leftEmpty = true;
        rawNext = false;
        continue;
      }
      const std::size_t open = skipBlanksFrom(list, index + 1);
      if (open < list.size() && list[open]->is(TokenKind::LeftParen)) {
        keptGroupEnd = closingParenthesis(list, open);
        index = open;
        continue;
      }
    }
    if (token->is(TokenKind::Hash)) {
      const std::size_t operand = skipBlanksFrom(list, index + 1);
      if (const Symbol *named =
              operand < list.size() ? parameterNamed(parameters_, list[operand]) : nullptr) {
        result.push_back(stringizeC(arguments[named->parameterIndex()]));
        index = operand;
        leftEmpty = rawNext = false;
        continue;
      }
    } else if (token->is(TokenKind::DoubleHash)) {
      while (result.size() > start && result.back()->is(TokenKind::Blank))
        result.pop_back();
      const std::size_t right = skipBlanksFrom(list, index + 1);
      const Symbol *named =
          right < list.size() ? parameterNamed(parameters_, list[right]) : nullptr;
      if (const std::size_t end = leftOutGroup(right)) {
        index = end; // nothing to paste on the right, as below
        continue;
      }
      const bool rightVariable =
          named != nullptr && variadic_ && named->parameterIndex() == parameterCount_ - 1;
      const bool afterComma = result.size() > start && result.back()->is(TokenKind::Comma);
      if (named != nullptr && isEmpty(arguments[named->parameterIndex()])) {
        // Nothing to paste on the right: the left operand stays as it is.
        // Variable arguments left out take the comma before them along,
        // and the blanks before it.
        if (rightVariable && variableArguments.leftOut && afterComma) {
          result.pop_back();
          while (result.size() > start && result.back()->is(TokenKind::Blank))
            result.pop_back();
        }
        index = right;
        continue;
      }
      if (rightVariable && afterComma) {
        // The comma of ", ## __VA_ARGS__" is no operand: the variable
        // arguments follow it as they were written in the call.
        if (variableArguments.spaced)
          result.push_back(intern(" ", TokenKind::Blank));
        leftEmpty = false;
        rawNext = true;
        index = right - 1;
        continue;
      }
      // With nothing on the left the right operand stands alone; otherwise
      // both are pasted once the substitution is complete.
      if (!leftEmpty) {
        result.push_back(token);
        pastes = true;
      }
      rawNext = true;
      index = right - 1;
      continue;
    } else if (parameter != nullptr) {
      const auto at = static_cast<std::size_t>(parameter->parameterIndex());
      const std::size_t after = skipBlanksFrom(list, index + 1);
      const bool raw = rawNext || (after < list.size() && list[after]->is(TokenKind::DoubleHash));
      const TokenVector &argument = raw ? arguments[at] : *expanded[at];
      result.insert(result.end(), argument.begin(), argument.end());
      leftEmpty = isEmpty(arguments[at]);
      rawNext = false;
      continue;
    }
    if (!token->is(TokenKind::Blank))
      leftEmpty = rawNext = false;
    result.push_back(token);
  }
  if (!pastes)
    return;
  const TokenVector substituted(result.begin() + static_cast<std::ptrdiff_t>(start), result.end());
  result.resize(start);
  const TokenVector pasted = pasteTokens(substituted);
  result.insert(result.end(), pasted.begin(), pasted.end());
}

// ---- factories ----

ReservedSymbol *makeReserved(std::string name, int32_t id) {
  return registerSymbol<ReservedSymbol>(std::move(name), id);
}

PredefinedObjectSymbol *makePredefined(std::string name, const TokenVector &tokens) {
  name = limitIdentifier(std::move(name));
  // Both the check and the pasting finish before registration, so a refused definition adds no
  // symbol to the registry.
  checkPasteEnds(tokens);
  return registerSymbol<PredefinedObjectSymbol>(std::move(name), pasteTokens(tokens));
}

PreprocessObjectSymbol *makePreprocessObject(std::string name, const TokenVector &tokens) {
  name = limitIdentifier(std::move(name));
  checkPasteEnds(tokens);
  return registerSymbol<PreprocessObjectSymbol>(std::move(name), pasteTokens(tokens));
}

SourcePositionSymbol *makeSourcePosition(std::string name, SourcePositionSymbol::Part part,
                                         const ReproducibleOutput &names) {
  return registerSymbol<SourcePositionSymbol>(std::move(name), part, names);
}

PreprocessFunctionSymbol *makePreprocessFunction(std::string name,
                                                 const std::vector<std::string> &parameterNames,
                                                 const TokenVector &tokens, bool variadic) {
  name = limitIdentifier(std::move(name));
  if (parameterNames.size() > static_cast<std::size_t>(kMaxMacroParameters))
    raiseError(MessageId::TooManyDefineParameters);
  auto *function = registerSymbol<PreprocessFunctionSymbol>(
      std::move(name), tokens, static_cast<int32_t>(parameterNames.size()), variadic);
  for (std::size_t index = 0; index < parameterNames.size(); ++index)
    function->parameters().add(makeParameter(parameterNames[index], static_cast<int32_t>(index)));
  checkPasteEnds(tokens);
  for (std::size_t index = 0; index < tokens.size(); ++index) {
    if (!tokens[index]->is(TokenKind::Hash))
      continue;
    const std::size_t operand = skipBlanksFrom(tokens, index + 1);
    if (operand == tokens.size() ||
        parameterNamed(function->parameters(), tokens[operand]) == nullptr)
      raiseError(MessageId::ParameterMissingAfterStringize);
  }
  return function;
}

ObjectTypeSymbol *makeObject(std::string name, const TokenVector &tokens) {
  return registerSymbol<ObjectTypeSymbol>(limitIdentifier(std::move(name)), tokens);
}

AssignSymbol *makeAssign(std::string name, const TokenVector &tokens) {
  return registerSymbol<AssignSymbol>(limitIdentifier(std::move(name)), tokens);
}

ValueTypeSymbol *makeVariable(std::string name, int64_t value) {
  return registerSymbol<ValueTypeSymbol>(limitIdentifier(std::move(name)), value);
}

Parameter *makeParameter(std::string name, int32_t index) {
  return registerSymbol<Parameter>(limitIdentifier(std::move(name)), index);
}

LocalSymbol *makeLocal(std::string name) {
  return registerSymbol<LocalSymbol>(limitIdentifier(std::move(name)));
}

// Checks everything before registering, so a refused function adds no symbol of its own. Parameter
// indexes are not checked here; one beyond the arguments shows up as an internal error in
// LocalSymbolConverter::convert.
FunctionTypeSymbol *makeFunction(std::string name, SymbolKind kind,
                                 const std::vector<Symbol *> &symbols, const TokenVector &body) {
  name = limitIdentifier(std::move(name));
  if (kind != SymbolKind::FunctionMacro && kind != SymbolKind::AtFunction &&
      kind != SymbolKind::Macro)
    raiseInternal(kModule, 21);
  int32_t parameterCount = 0;
  for (const Symbol *symbol : symbols) {
    if (symbol->is(SymbolKind::Parameter))
      ++parameterCount;
    else if (!symbol->is(SymbolKind::Local))
      raiseInternal(kModule, 22);
  }
  if (parameterCount > kMaxMacroParameters)
    raiseError(MessageId::TooManyMacroParameters);
  // The loop has admitted only parameters and locals, so the difference is the number of locals: 5
  // symbols with 3 parameters leave 2. The cast keeps the subtraction signed.
  if (static_cast<int64_t>(symbols.size()) - parameterCount > kMaxLocalSymbols)
    raiseError(MessageId::TooManyLocals);
  auto *function = registerSymbol<FunctionTypeSymbol>(std::move(name), kind, body, parameterCount);
  function->localTable().addAll(symbols);
  return function;
}

OverloadSymbol *makeOverload(std::string name, SymbolKind kind) {
  return registerSymbol<OverloadSymbol>(limitIdentifier(std::move(name)), kind);
}

// Drop or clear tables and overload sets that still point to these symbols before using them
// again.
void releaseSymbols() { registry().clear(); }

std::size_t registeredSymbolCount() { return registry().size(); }

int32_t expansionNumber() { return currentExpansionNumber; }
// The value is not range-checked; from kExpansionNumberLimit upward every local label raises an
// error.
void setExpansionNumber(int32_t number) { currentExpansionNumber = number; }

// ---- '#define' substitution helpers ----

TokenVector pasteTokens(const TokenVector &tokens) {
  TokenVector result;
  // Stays set across blanks and repeated '##' until an operand arrives. In `a ## 1` the blank
  // before '##' is popped, the one after it is skipped, and `a1` replaces `a`.
  bool pastePending = false;
  for (const Token *token : tokens) {
    if (token->is(TokenKind::DoubleHash)) {
      while (!result.empty() && result.back()->is(TokenKind::Blank))
        result.pop_back();
      pastePending = true;
      continue;
    }
    if (!pastePending) {
      result.push_back(token);
      continue;
    }
    if (token->is(TokenKind::Blank))
      continue;
    if (result.empty())
      raiseError(MessageId::PasteAtDefinitionStart);
    // Never a blank, as those were popped at the '##'. After an earlier paste it is the last token
    // produced, so `a ## b ## c` grows from `ab` to `abc`.
    const Token *left = result.back();
    pastePending = false;
    // A pair such as `a ## +` is kept as two tokens, with the '##' and the blanks around it gone.
    if (!isPastable(left) || !isPastable(token)) {
      result.push_back(token);
      continue;
    }
    // Removes only the pointer from the vector; the token itself is still read through `left`
    // below.
    result.pop_back();
    std::string text = left->text() + token->text();
    if (scansAsOneIdentifier(left, token)) {
      result.push_back(intern(text, TokenKind::Identifier));
      continue;
    }
    // The joined text may scan to several tokens, and all of them are appended.
    const TokenVector joined = scanTokens(text, CodeSingleByte);
    result.insert(result.end(), joined.begin(), joined.end());
  }
  if (pastePending)
    raiseError(MessageId::PasteAtDefinitionEnd);
  return result;
}

// Escapes in every token, not only in string literals: the text x"y\z becomes "x\"y\\z". Blank
// tokens contribute their own text unchanged, and an empty argument gives the empty string
// literal.
const Token *stringize(const TokenVector &argument) {
  std::string text = "\"";
  for (const Token *token : argument) {
    for (char c : token->text()) {
      if (c == '\\' || c == '"')
        text += '\\';
      text += c;
    }
  }
  text += '"';
  return intern(text, TokenKind::String);
}

const Token *stringizeC(const TokenVector &argument) {
  std::string text = "\"";
  bool blank = false; // blanks or a comment since the last token written
  for (const Token *token : argument) {
    if (token->is(TokenKind::Blank) || token->is(TokenKind::Comment)) {
      blank = true;
      continue;
    }
    if (blank && text.size() > 1)
      text += ' ';
    blank = false;
    const bool constant = token->is(TokenKind::String) || token->is(TokenKind::Character);
    for (char c : token->text()) {
      if (constant && (c == '\\' || c == '"'))
        text += '\\';
      text += c;
    }
  }
  text += '"';
  return intern(text, TokenKind::String);
}

} // namespace kolma
