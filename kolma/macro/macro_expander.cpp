// The expanders of the '?' pass. The algorithm is described in
// macro_expander.h.
#include "macro/macro_expander.h"

#include <algorithm>

#include "arch/architecture.h"
#include "expr/evaluator.h"
#include "macro/macro_processor.h"
#include "symbols/symbol.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "macro_expander";

// Every edit of a line copies the line and keeps the old one as history, so
// a line holding more references than this is replaced in one edit instead
// of one per reference, which would cost the square of its length.
constexpr size_t kMaxEditsPerLine = 16;

bool holdsToken(const TokenVector &tokens, const Token *wanted) {
  for (const Token *token : tokens)
    if (token == wanted)
      return true;
  return false;
}

// The one string literal that the tokens hold besides blanks, or null.
const Token *onlyString(const TokenVector &tokens) {
  const Token *found = nullptr;
  for (const Token *token : tokens) {
    if (token->is(TokenKind::Blank))
      continue;
    if (found != nullptr || !token->is(TokenKind::String))
      return nullptr;
    found = token;
  }
  return found;
}

// The token vectors of finished expanders and expressions, kept for the next
// ones: lists are expanded thousands of times, each by a new expander, and
// the short vectors it works with would otherwise be allocated and freed
// every time. Few and small ones are kept, so that they hold little memory.
class SpareVectors {
public:
  TokenVector take() {
    if (spare_.empty())
      return {};
    TokenVector vector = std::move(spare_.back());
    spare_.pop_back();
    return vector;
  }
  void give(TokenVector &vector) {
    if (vector.capacity() == 0 || vector.capacity() > kMaxCapacity || spare_.size() >= kMaxKept)
      return;
    vector.clear();
    spare_.push_back(std::move(vector));
  }

private:
  static constexpr size_t kMaxKept = 64;
  static constexpr size_t kMaxCapacity = 256;
  std::vector<TokenVector> spare_;
};

// Constant-initialised, so that using it needs no guard.
constinit SpareVectors spares;

SpareVectors &spareVectors() { return spares; }

// The content of a string literal without its quotes.
std::string stringContent(const Token *literal) {
  std::string text = literal->text().substr(1);
  if (!text.empty() && text.back() == '"')
    text.pop_back();
  return text;
}

} // namespace

SpareTokens::SpareTokens() : tokens_(spareVectors().take()) {}

SpareTokens::~SpareTokens() { spareVectors().give(tokens_); }

NestingGuard::NestingGuard(int32_t &depth) : depth_(depth) {
  if (depth_ >= kMaxMacroNesting)
    raiseError(MessageId::MacroNestOverflow);
  ++depth_;
}

// ---------------------------------------------------------------- token lists

MacroProcessExpander::MacroProcessExpander(const PassSettings &settings, SymbolTable &symbols,
                                           SymbolTable &activeMacros, const LevelState &state,
                                           const Token *previousHead)
    : Expander(symbols, activeMacros), settings_(settings), state_(state),
      previousHead_(previousHead), pending_(spareVectors().take()), number_(spareVectors().take()) {
}

MacroProcessExpander::~MacroProcessExpander() {
  spareVectors().give(pending_);
  spareVectors().give(number_);
}

const Token *MacroProcessExpander::next() {
  const Token *token = input_->next();
  if (token != nullptr && recording_)
    pending_.push_back(token);
  return token;
}

void MacroProcessExpander::unget(const Token *token) {
  if (token == nullptr)
    return;
  if (recording_) {
    if (pending_.empty() || pending_.back() != token)
      raiseInternal(kModule, 1);
    pending_.pop_back();
  }
  input_->unget(token);
}

const Token *MacroProcessExpander::nextNonBlank() {
  const Token *token = next();
  while (token != nullptr && token->is(TokenKind::Blank))
    token = next();
  return token;
}

void MacroProcessExpander::skipLine() {
  while (const Token *token = next())
    if (token->is(TokenKind::Newline))
      return;
}

void MacroProcessExpander::expand(TokenStream &stream) {
  input_ = &stream;
  while (const Token *token = input_->next()) {
    if (token != state_.trigger) {
      // Passed on at once: the usual case (what next() would record is
      // flushed right away).
      output_.push_back(token);
      outputLength_.add(token);
      continue;
    }
    // Only the trigger waits: the reference is replaced as a whole or
    // passed on as written.
    pending_.push_back(token);
    handleReference(nullptr);
    flush();
  }
  flush();
  input_ = nullptr;
}

void MacroProcessExpander::flush() {
  output_.insert(output_.end(), pending_.begin(), pending_.end());
  outputLength_.addAll(pending_);
  pending_.clear();
}

void MacroProcessExpander::replace(const TokenVector &tokens) {
  output_.insert(output_.end(), tokens.begin(), tokens.end());
  outputLength_.addAll(tokens);
  pending_.clear();
}

bool MacroProcessExpander::handleReference(const Token *name) {
  if (name == nullptr) {
    name = nextNonBlank();
    if (name == nullptr || !name->is(TokenKind::Identifier)) {
      if (name != nullptr && name->is(TokenKind::Newline))
        unget(name); // the line's end stays for the recovery
      raiseError(MessageId::NoIdentifierAfterTrigger);
    }
  }
  // A name being expanded stays as written: that stops recursion.
  if (!activeMacros().empty() && activeMacros().lookup(name->text(), false) != nullptr)
    return false;
  Symbol *symbol = symbols().lookup(name, true);
  if (symbol == nullptr)
    raiseError(MessageId::UnknownIdentifierAfterTrigger, name->text());
  return handleSymbol(symbol, name);
}

bool MacroProcessExpander::handleSymbol(Symbol *symbol, const Token *name) {
  NestingGuard level(state_.nestingDepth);
  if (refuseBodyCalls_ && symbol->is(SymbolKind::FunctionMacro))
    raiseError(MessageId::MacroCallNotAtLineStart, name->text());
  replaceReference(symbol);
  return false;
}

void MacroProcessExpander::replaceReference(Symbol *symbol) {
  switch (symbol->getKind()) {
  case SymbolKind::Reserved:
    replace(runBuiltin(static_cast<MacroWord>(symbol->reservedId()), *this, *this));
    return;
  case SymbolKind::ObjectMacro:
    if (state_.restricted)
      return;
    replace(expandActive(symbol));
    return;
  case SymbolKind::Assign:
    replace(expandActive(symbol));
    return;
  case SymbolKind::Variable:
    number_.assign(1, makeNumber(symbol->getValue(), BaseDecimal));
    replace(number_);
    return;
  default:
    return;
  }
}

TokenVector MacroProcessExpander::expandActive(Symbol *symbol) {
  ActiveMacroStack active(activeMacros());
  active.push(symbol);
  TokenVector tokens;
  symbol->getTokens(tokens);
  return expandTokens(tokens);
}

TokenVector MacroProcessExpander::expandTokens(const TokenVector &tokens) {
  // Without a trigger nothing in the list can change.
  if (!holdsToken(tokens, state_.trigger))
    return tokens;
  TokenVector result;
  expandInto(tokens, result);
  return result;
}

void MacroProcessExpander::expandInto(const TokenVector &tokens, TokenVector &out) {
  MacroProcessExpander expander(settings_, symbols(), activeMacros(), state_, previousHead_);
  // Room for the usual result up front rather than growing in steps.
  out.clear();
  out.reserve(tokens.size() + 8);
  expander.output_.swap(out);
  TokenSpanReader reader(tokens);
  expander.expand(reader);
  expander.output_.swap(out);
}

TokenVector MacroProcessExpander::expandLineRest(const TokenVector &tokens) {
  MacroProcessExpander expander(settings_, symbols(), activeMacros(), state_, previousHead_);
  expander.refuseBodyCalls_ = true;
  expander.output_.reserve(tokens.size());
  TokenSpanReader reader(tokens);
  expander.expand(reader);
  return std::move(expander.output());
}

std::string MacroProcessExpander::expandToText(const TokenVector &tokens, TokenVector &textTokens) {
  TokenVector expanded = expandTokens(tokens);
  if (const Token *literal = onlyString(expanded)) {
    textTokens = expandTokens(scanTokens(stringContent(literal), settings_.characterCode));
    return textOfTokens(textTokens);
  }
  std::string text = textOfTokens(expanded);
  textTokens = scanTokens(text, settings_.characterCode);
  return text;
}

int64_t MacroProcessExpander::evaluate(const TokenVector &tokens) {
  // Without a trigger the tokens are evaluated as they are; otherwise the
  // expansion goes to a spare vector, which is kept again afterwards.
  if (!holdsToken(tokens, state_.trigger)) {
    TokenSpanReader expression(tokens);
    return MacroprocessExpressionEvaluator(expression).evaluate();
  }
  SpareTokens expanded;
  expandInto(tokens, expanded.tokens());
  TokenSpanReader expression(expanded.tokens());
  return MacroprocessExpressionEvaluator(expression).evaluate();
}

// Asked only by ?delayslot, so the previous line is looked at only then.
bool MacroProcessExpander::previousIsBranch() const {
  return previousHead_ != nullptr && previousHead_->is(TokenKind::Identifier) &&
         currentArchitecture().isDelaySlotBranch(previousHead_->text());
}

// ---------------------------------------------------------------- lines of a Text

MacroLineHeadExpander::MacroLineHeadExpander(MacroProcessor &owner, const PassSettings &settings,
                                             SymbolTable &symbols, SymbolTable &activeMacros,
                                             const LevelState &state)
    : MacroProcessExpander(settings, symbols, activeMacros, state, {}), owner_(owner) {
  recording_ = false;
}

MacroLineHeadExpander::~MacroLineHeadExpander() = default;

void MacroLineHeadExpander::setReader(TextReference &reader) {
  reader_ = &reader;
  input_ = &reader;
}

void MacroLineHeadExpander::beginLine(const LineBuffer *line) {
  // The head is taken now: the line may be rewritten in place later.
  previousHead_ = currentHead_;
  currentHead_ = nullptr;
  if (line != nullptr)
    for (const Token *token : line->tokens())
      if (!token->is(TokenKind::Blank)) {
        currentHead_ = token;
        break;
      }
}

void MacroLineHeadExpander::processLine() {
  atLineHead_ = false;
  if (const LineBuffer *line = reader_->currentLine()) {
    const LineBuffer::Tokens rest = line->tokens().subspan(
        std::min(static_cast<size_t>(std::max(reader_->cursor().column, 0)), line->size()));
    // Most lines hold no trigger at all: they are passed over in one step.
    const auto first = std::find(rest.begin(), rest.end(), state_.trigger);
    if (first == rest.end())
      return reader_->passLine();
    if (static_cast<size_t>(std::count(first, rest.end(), state_.trigger)) > kMaxEditsPerLine)
      return processRestAtOnce();
  }
  while (const Token *token = next()) {
    if (token->is(TokenKind::Newline))
      return;
    if (token != state_.trigger)
      continue;
    reader_->previousPosition(triggerPosition_);
    if (handleReference(nullptr))
      return;
  }
}

void MacroLineHeadExpander::processRestAtOnce() {
  const Position start = reader_->cursor();
  TokenVector rest;
  collectRestOfLine(rest);
  const Position end = reader_->cursor();
  const TokenVector expanded = expandLineRest(rest);
  if (expanded != rest) {
    reader_->text().replaceWithTokens(Range(start, end), expanded, true);
    checkEditedLine();
  }
  skipLine();
}

void MacroLineHeadExpander::checkEditedLine() {
  if (const LineBuffer *line = reader_->currentLine())
    checkLineLength(static_cast<uint64_t>(line->length()));
}

void MacroLineHeadExpander::processNameAtHead(const Token *name) {
  atLineHead_ = true;
  if (handleReference(name))
    return;
  processLine();
}

bool MacroLineHeadExpander::handleSymbol(Symbol *symbol, const Token *name) {
  NestingGuard level(state_.nestingDepth);
  if (!symbol->is(SymbolKind::FunctionMacro)) {
    replaceReference(symbol);
    return false;
  }
  if (!atLineHead_)
    raiseError(MessageId::MacroCallNotAtLineStart, name->text());
  if (state_.restricted)
    return false;
  owner_.callBodyFunction(symbol);
  return true;
}

void MacroLineHeadExpander::replace(const TokenVector &tokens) {
  Text &text = reader_->text();
  Position end = reader_->cursor();
  // A line end read after the reference stays in the line.
  Position last = end;
  text.retreat(last);
  const Token *lastRead = text.tokenAt(last);
  if (lastRead != nullptr && lastRead->is(TokenKind::Newline) && triggerPosition_ < last) {
    reader_->unget(lastRead);
    end = last;
  }
  text.replaceWithTokens(Range(triggerPosition_, end), tokens, true);
  checkEditedLine();
}

} // namespace kolma
