#include "pass/processor.h"

#include <string>

namespace kolma {

Processor::Processor(const PassSettings &settings, SymbolTable &symbols, SymbolTable &activeMacros)
    : KolmaParsingFramework(symbols, activeMacros), settings_(settings) {}

Processor::~Processor() = default;

const Token *Processor::next() { return input_->next(); }

void Processor::unget(const Token *token) { input_->unget(token); }

const Token *Processor::nextNonBlank() { return input_->skipBlanks(); }

void Processor::skipLine() { input_->skipLine(); }

void Processor::setInput(TextReference &stream, bool atLineStart) {
  input_ = &stream;
  atLineStart_ = atLineStart;
}

void Processor::startLine(LineBuffer *line) {
  if (line == nullptr)
    return;
  currentLine_ = line;
  messageManager().setCurrentLine(line);
}

void Processor::conditionError(Message *error) {
  reportMessage(error);
  // The enclosing level's pair on conditionStack_ is left alone, so closing this construct can
  // still restore it.
  taken_ = true;
  skipping_ = true;
}

bool Processor::openConditional() {
  conditionStack_.push_back({taken_, skipping_});
  if (!skipping_)
    return true;
  taken_ = false;
  return false;
}

bool Processor::elifNeedsCondition() {
  if (enclosingSkipped())
    return false;
  if (taken_) {
    skipping_ = true;
    return false;
  }
  return true;
}

bool Processor::enterElse() {
  if (enclosingSkipped())
    return false;
  skipping_ = taken_;
  taken_ = true;
  return true;
}

void Processor::closeConditional() {
  const ConditionState outer = conditionStack_.back();
  conditionStack_.pop_back();
  taken_ = outer.taken;
  skipping_ = outer.skipping;
}

void Processor::blankCurrentLine() { input_->text().blankLine(mark_.line); }

void Processor::replaceRangeByNewline(const Range &range) {
  input_->text().replaceWithTokens(range, TokenVector{newlineToken()}, false);
}

void Processor::limitText(TokenVector &tokens, size_t limit, MessageId warning,
                          CharacterCode code) {
  size_t length = 0;
  for (const Token *token : tokens)
    length += token->length();
  if (length <= limit)
    return;
  std::string text = textOfTokens(tokens);
  text.resize(limit);
  reportMessage(makeWarning(warning));
  tokens = scanTokens(text, code);
}

void Processor::abandonLine(Message *error) {
  reportMessage(error);
  skipLine();
  atLineStart_ = true;
}

} // namespace kolma
