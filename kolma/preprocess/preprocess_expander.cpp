// Macro expansion of the '#' pass: token-list expansion (PreprocessExpander)
// and the replacement of calls in the Text (Preprocessor::expandCall). The
// algorithm is described in preprocess_expander.h.
#include "preprocess/preprocess_expander.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "preprocess/preprocessor.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"

namespace kolma {

namespace {

bool isIdentifier(const Token *token) { return token->is(TokenKind::Identifier); }

} // namespace

PreprocessExpander::~PreprocessExpander() = default;

void PreprocessExpander::expand(TokenStream &stream) {
  RescanStack<TokenBuffer> rescans(activeMacros());
  run(stream, rescans);
}

void PreprocessExpander::expandReplacement(Symbol *symbol, TokenVector tokens) {
  RescanStack<TokenBuffer> rescans(activeMacros());
  // The output is at least about as long as the replacement.
  output_.reserve(output_.size() + 2 * tokens.size());
  rescans.push(symbol, std::move(tokens));
  TokenBuffer nothingAfter;
  run(nothingAfter, rescans);
}

// The output is one line (or one line's operands): once it passes the
// line-length limit the expansion stops with that limit's message. So a
// macro whose expansion doubles at every level (A1 is A0 A0, A2 is A1 A1,
// ...) ends as soon as its result is too long for a line instead of
// filling the memory.
void PreprocessExpander::run(TokenStream &base, RescanStack<TokenBuffer> &rescans) {
  input_ = rescans.empty() ? &base : &rescans.top();
  LineLengthCount outputLength;
  const auto count = [&](std::size_t from) {
    for (std::size_t i = from; i < output_.size(); ++i)
      outputLength.add(output_[i]);
  };
  for (;;) {
    const Token *token = next();
    if (token == nullptr) {
      if (rescans.empty())
        break;
      rescans.pop();
      input_ = rescans.empty() ? &base : &rescans.top();
      continue;
    }
    if (mode_.condition && token->is(TokenKind::Identifier) && token->text() == "defined") {
      output_.push_back(definedOperator(base, rescans));
      continue;
    }
    Symbol *symbol = token->is(TokenKind::Identifier) ? lookupMacro(token) : nullptr;
    // The replacement is made right at the end of the output: most hold no
    // name, and those stay there without a vector of their own.
    const std::size_t start = output_.size();
    if (symbol == nullptr || !replacementOf(symbol, output_)) {
      output_.push_back(token);
      count(start);
      continue;
    }
    // Without a name in it the replacement cannot change: don't bother to
    // make the macro active only to take it right back off.
    const auto first = output_.begin() + static_cast<std::ptrdiff_t>(start);
    if (!std::any_of(first, output_.end(), isIdentifier)) {
      count(start);
      continue;
    }
    TokenVector replacement(first, output_.end());
    output_.resize(start);
    input_ = &rescans.push(symbol, std::move(replacement));
  }
  // The stream may be a local of the caller: nothing is read after this.
  input_ = nullptr;
}

bool PreprocessExpander::replacementOf(Symbol *symbol, TokenVector &replacement) {
  return macroReplacement(*this, symbol, replacement, false, mode_);
}

// The operand may lie after the replacement that produced "defined" (with
// #define D defined, "D X" is "defined X", as GNU cpp reads it): a
// replacement read to its end gives way to the input around it.
const Token *PreprocessExpander::definedOperator(TokenStream &base,
                                                 RescanStack<TokenBuffer> &rescans) {
  const auto read = [&] {
    const Token *token = nextNonBlank();
    while (token == nullptr && !rescans.empty()) {
      rescans.pop();
      input_ = rescans.empty() ? &base : &rescans.top();
      token = nextNonBlank();
    }
    return token;
  };
  const Token *name = read();
  const bool parenthesized = name != nullptr && name->is(TokenKind::LeftParen);
  if (parenthesized)
    name = read();
  if (name == nullptr || !name->is(TokenKind::Identifier))
    raiseError(MessageId::IllegalExpression);
  if (parenthesized) {
    const Token *close = read();
    if (close == nullptr || !close->is(TokenKind::RightParen))
      raiseError(MessageId::IllegalExpression);
  }
  // Directive names are no macros: "defined(if)" is 0.
  const Symbol *symbol = symbols().lookup(name->text(), true);
  const bool defined = symbol != nullptr && !symbol->is(SymbolKind::Reserved);
  return intern(defined ? "1" : "0", TokenKind::Number);
}

namespace {

// The C dialect's call of a function-like macro: the arguments one per
// parameter, those substituted without '#' or '##' next to them expanded
// first with the macros active at the call.
void substituteCArguments(KolmaParsingFramework &reader, PreprocessFunctionSymbol &function,
                          ArgumentList &arguments, TokenVector &replacement, ExpansionMode mode) {
  const PreprocessFunctionSymbol::VariableArguments variable = function.gatherArguments(arguments);
  // Most arguments name no macro (registers, numbers): they stand for
  // themselves, and no expander is made for them. Most such names are
  // refused without a lookup; directive names are no macros.
  // (Looked up without the truncation warning, which the expansion gives.)
  const auto namesMacro = [&reader](const Token *token) {
    if (!token->is(TokenKind::Identifier) || !reader.symbols().mayHoldNonReserved(token->text()))
      return false;
    const Symbol *symbol = reader.symbols().lookup(token, false);
    return symbol != nullptr && !symbol->is(SymbolKind::Reserved);
  };
  ArgumentList storage;
  // Most macros have few parameters: their list of arguments to substitute
  // needs no memory of its own.
  std::array<const TokenVector *, 8> few{};
  std::vector<const TokenVector *> many;
  if (arguments.size() > few.size())
    many.resize(arguments.size());
  const std::span<const TokenVector *> expanded =
      many.empty() ? std::span(few.data(), arguments.size()) : std::span(many);
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const TokenVector &argument = arguments[index];
    expanded[index] = &argument;
    if (std::none_of(argument.begin(), argument.end(), namesMacro) ||
        !function.expandsArgument(index))
      continue;
    TokenSpanReader buffer(argument);
    // In an #if, "defined" in an argument is read as the operator only when
    // the substituted replacement is rescanned, as GNU cpp does: the names
    // after it are expanded first.
    PreprocessExpander expander(reader.symbols(), reader.activeMacros(),
                                ExpansionMode{mode.cppDialect, false});
    expander.expand(buffer);
    if (storage.empty())
      storage.reserve(arguments.size()); // the pointers into it stay valid
    storage.push_back(std::move(expander.output()));
    expanded[index] = &storage.back();
  }
  function.expandCArguments(replacement, arguments, expanded, variable);
}

} // namespace

bool macroReplacement(KolmaParsingFramework &reader, Symbol *symbol, TokenVector &replacement,
                      bool argumentsRequired, ExpansionMode mode) {
  switch (symbol->getKind()) {
  case SymbolKind::Predefined:
  case SymbolKind::ObjectMacro:
    symbol->getTokens(replacement);
    return true;
  case SymbolKind::FunctionMacro: {
    const Token *look = reader.nextNonBlank();
    if (look == nullptr || !look->is(TokenKind::LeftParen)) {
      if (!argumentsRequired) {
        reader.unget(look);
        return false;
      }
      if (look != nullptr && look->is(TokenKind::Newline))
        reader.unget(look); // the line's end stays for the recovery
      raiseError(MessageId::SyntaxError);
    }
    ArgumentList arguments;
    reader.parseArguments(arguments);
    if (mode.cppDialect)
      substituteCArguments(reader, static_cast<PreprocessFunctionSymbol &>(*symbol), arguments,
                           replacement, mode);
    else
      symbol->expandMacro(replacement, arguments);
    return true;
  }
  default:
    return false;
  }
}

bool holdsIdentifier(const TokenVector &tokens) {
  return std::any_of(tokens.begin(), tokens.end(), isIdentifier);
}

// ---------------------------------------------------------------- calls in the Text

void Preprocessor::expandTokens(TokenVector &tokens) {
  TokenBuffer buffer(std::move(tokens));
  PreprocessExpander expander(symbols(), activeMacros(), expansionMode());
  expander.expand(buffer);
  tokens = std::move(expander.output());
}

TokenVector Preprocessor::expandRestOfLine(bool condition) {
  Position start;
  input_->cursorPosition(start);
  input_->skipToLineEnd();
  input_->cursorPosition(end_);
  TokenVector tokens;
  expandRange(Range(start, end_), tokens, condition);
  return tokens;
}

void Preprocessor::expandRange(const Range &range, TokenVector &tokens, bool condition) {
  TextReference reader(input_->text(), range);
  PreprocessExpander expander(symbols(), activeMacros(), expansionMode(condition));
  expander.expand(reader);
  tokens = std::move(expander.output());
}

void Preprocessor::expandCall(Symbol *symbol) {
  TokenVector replacement;
  if (!macroReplacement(*this, symbol, replacement, true, expansionMode()))
    return;
  input_->cursorPosition(end_);
  ++listedSteps_;
  if (simpleHistory())
    replaceCallByExpansion(symbol, std::move(replacement));
  else
    replaceCallAndRescan(symbol, replacement);
}

void Preprocessor::replaceCallInRescan(Symbol *symbol, TokenVector replacement) {
  replaceCallByExpansion(symbol, std::move(replacement));
  if (LineBuffer *line = input_->currentLine())
    checkLineLength(static_cast<uint64_t>(line->length()));
}

void Preprocessor::replaceCallByExpansion(Symbol *symbol, TokenVector replacement) {
  if (holdsIdentifier(replacement)) {
    PreprocessExpander expander(symbols(), activeMacros(), expansionMode());
    expander.expandReplacement(symbol, std::move(replacement));
    replacement = std::move(expander.output());
  }
  input_->text().replaceWithTokens(Range(mark_, end_), replacement, true);
}

void Preprocessor::expandLineAtOnce() {
  bool called = false; // a call was read: `start` to `end` is to be replaced
  Position start;
  Position end;
  TokenVector expanded; // what replaces `start` to `end`
  TokenVector after;    // the tokens read since the last call
  auto edit = [&] {
    if (called)
      input_->text().replaceWithTokens(Range(start, end), expanded, true);
    called = false;
  };
  try {
    while (const Token *token = next()) {
      if (token->is(TokenKind::Newline)) {
        edit();
        atLineStart_ = true;
        return;
      }
      Symbol *symbol = token->is(TokenKind::Identifier) ? lookupMacro(token) : nullptr;
      if (symbol != nullptr)
        input_->previousPosition(mark_);
      TokenVector replacement;
      if (symbol == nullptr ||
          !macroReplacement(*this, symbol, replacement, true, expansionMode())) {
        if (called)
          after.push_back(token);
        continue;
      }
      input_->cursorPosition(end_);
      if (holdsIdentifier(replacement)) {
        PreprocessExpander expander(symbols(), activeMacros(), expansionMode());
        expander.expandReplacement(symbol, std::move(replacement));
        replacement = std::move(expander.output());
      }
      if (!called) {
        start = mark_;
        expanded.clear();
      }
      expanded.insert(expanded.end(), after.begin(), after.end());
      expanded.insert(expanded.end(), replacement.begin(), replacement.end());
      after.clear();
      end = end_;
      called = true;
    }
    edit();
  } catch (const RaisedMessage &) {
    // The calls before the one that failed are replaced, as they would
    // have been one by one.
    edit();
    throw;
  }
}

// The rescanning of replacements in the Text (list history). All of them lie
// in the line of the call, and while one is rescanned every edit falls inside
// it: the tokens after it never change. So only the innermost replacement
// needs a reader that follows the edits; where each enclosing one resumes is
// kept as a distance from the line's end, which those edits do not change.
// With a constant number of listeners on the Text, every edit costs the same
// however deep the rescanning goes.
class Preprocessor::TextRescan {
public:
  TextRescan(Preprocessor &processor)
      : processor_(processor), lineReader_(*processor.input_), text_(processor.input_->text()),
        line_(processor.mark_.line), active_(processor.activeMacros()) {}
  ~TextRescan() { processor_.input_ = &lineReader_; }
  TextRescan(const TextRescan &) = delete;
  TextRescan &operator=(const TextRescan &) = delete;

  bool empty() const { return active_.empty(); }

  // Replaces the call from `mark_` to `end_` and makes its replacement the
  // one read, with the symbol active.
  void enter(Symbol *symbol, const TokenVector &tokens) {
    const Range call(processor_.mark_, processor_.end_);
    if (reader_ != nullptr)
      resume_.push_back({fromLineEnd(call.end), fromLineEnd(reader_->range().end)});
    active_.push(symbol);
    reader_.reset();
    // Registered before the edit, the reader's range follows the edit and
    // covers exactly the replacement afterwards.
    reader_ = std::make_unique<TextReference>(text_, call);
    text_.replaceWithTokens(call, tokens, true);
    processor_.input_ = reader_.get();
    // The replacement is read like a line of its own: its line is the one
    // that diagnostics name, and the line-length limit holds for it.
    if (LineBuffer *line = reader_->currentLine()) {
      messageManager().setCurrentLine(line);
      checkLineLength(static_cast<uint64_t>(line->length()));
    }
  }

  // The innermost replacement is done: its symbol leaves the active table and
  // the enclosing replacement is read on from where its call ended.
  void leave() {
    active_.pop();
    reader_.reset();
    if (resume_.empty()) {
      processor_.input_ = &lineReader_;
      return;
    }
    const Resume rest = resume_.back();
    resume_.pop_back();
    reader_ = std::make_unique<TextReference>(
        text_, Range(atLineEnd(rest.cursorFromEnd), atLineEnd(rest.endFromEnd)));
    processor_.input_ = reader_.get();
  }

private:
  struct Resume {
    int32_t cursorFromEnd;
    int32_t endFromEnd;
  };

  int32_t lineSize() const { return static_cast<int32_t>(text_.lineAt(line_)->size()); }
  // A position of the line (or just after it) as a distance from its end.
  int32_t fromLineEnd(const Position &position) const {
    return position.line == line_ ? lineSize() - position.column : 0;
  }
  Position atLineEnd(int32_t distance) const { return Position(line_, lineSize() - distance); }

  Preprocessor &processor_;
  TextReference &lineReader_;
  Text &text_;
  const int32_t line_;
  ActiveMacroStack active_;
  std::vector<Resume> resume_;
  std::unique_ptr<TextReference> reader_;
};

void Preprocessor::replaceCallAndRescan(Symbol *symbol, const TokenVector &replacement) {
  TextRescan rescan(*this);
  rescan.enter(symbol, replacement);
  while (!rescan.empty()) {
    try {
      const Token *token = next();
      if (token == nullptr) {
        rescan.leave();
        continue;
      }
      Symbol *called = token->is(TokenKind::Identifier) ? lookupMacro(token) : nullptr;
      if (called == nullptr)
        continue;
      input_->previousPosition(mark_);
      TokenVector tokens;
      if (!macroReplacement(*this, called, tokens, true, expansionMode()))
        continue;
      input_->cursorPosition(end_);
      if (++listedSteps_ > kMaxListedStepsPerLine)
        replaceCallInRescan(called, std::move(tokens));
      else
        rescan.enter(called, tokens);
    } catch (const RaisedMessage &raised) {
      if (!abandonsLine(raised))
        throw;
      // An error abandons the rest of the replacement being rescanned (it
      // holds no line end); the enclosing one goes on after it.
      abandonLine(raised.message);
    }
  }
}

} // namespace kolma
