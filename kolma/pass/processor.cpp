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
  taken_ = true;
  skipping_ = true;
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
