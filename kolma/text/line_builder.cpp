// The splitting of token streams into lines.
#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "text/line.h"
#include "text/line_arena.h"

namespace kolma {

void LineBuilder::useFixedLineNumber(int32_t number) {
  fixedLineNumber_ = number;
  numberFromStream_ = false;
}

void LineBuilder::inheritLength(int32_t length) {
  inheritedLength_ = length;
  computeLengths_ = false;
}

LineBuffer *LineBuilder::startLine(int32_t streamLineCount) {
  const int32_t number = numberFromStream_ ? streamLineCount + 1 : fixedLineNumber_;
  LineBuffer *line = LineBuffer::create(file_, depth_, number);
  line->setSourceLength(inheritedLength_);
  messageManager().setCurrentLine(line);
  scratch_.clear();
  scratchLength_ = 0;
  return line;
}

// The scratch line's form of the one below, kept apart: the builder's
// token-by-token loop measured slower when it went through the other.
void LineBuilder::finishLine(LineBuffer *line, std::vector<LineBuffer *> &lines) {
  line->setTokens(TokenRun(scratch_.data(), scratch_.size()));
  if (computeLengths_)
    line->setSourceLength(computeSourceLength(*line, scratchLength_));
  lines.push_back(line);
}

void LineBuilder::finishLine(LineBuffer *line, std::vector<LineBuffer *> &lines, TokenPiece tokens,
                             uint64_t tokenLength) {
  // One exactly sized token run per line; its length is computed while the
  // tokens are still at hand.
  line->setTokens(tokens);
  if (computeLengths_)
    line->setSourceLength(computeSourceLength(*line, tokenLength));
  lines.push_back(line);
}

namespace {
// The tokens at hand read as a stream is, without a virtual call per token;
// they do not come from a file (line count 0).
class TokensAtHand {
public:
  explicit TokensAtHand(std::span<const Token *const> tokens) : tokens_(tokens) {}
  void reset() { index_ = 0; }
  const Token *next() { return index_ < tokens_.size() ? tokens_[index_++] : nullptr; }
  int32_t lineCount() const { return 0; }
  // The next line's tokens, taken, when they end with a line end and hold
  // no comment and are within the line-length limit: they become the line
  // as they stand, with `length` characters besides the line end. Otherwise
  // empty, with nothing taken (the line is read token by token).
  std::span<const Token *const> takePlainLine(uint64_t &length) {
    uint64_t characters = 0;
    for (size_t i = index_; i < tokens_.size(); ++i) {
      const Token *token = tokens_[i];
      switch (token->kind()) {
      case TokenKind::Newline: {
        const std::span<const Token *const> line = tokens_.subspan(index_, i + 1 - index_);
        index_ = i + 1;
        length = characters;
        return line;
      }
      case TokenKind::Comment:
      case TokenKind::SemicolonComment:
        return {};
      default:
        characters += token->length();
        if (characters > static_cast<uint64_t>(kLineLengthLimit))
          return {};
        break;
      }
    }
    return {};
  }

private:
  std::span<const Token *const> tokens_;
  size_t index_ = 0;
};
} // namespace

void LineBuilder::build(std::vector<LineBuffer *> &lines) {
  if (stream_ != nullptr)
    return buildFrom(*stream_, lines);
  TokensAtHand tokens(tokens_);
  buildFrom(tokens, lines);
}

template <typename Source>
void LineBuilder::buildFrom(Source &source, std::vector<LineBuffer *> &lines) {
  source.reset();
  MessageLine *const savedLine = messageManager().currentLine();
  const size_t linesBefore = lines.size();
  LineBuffer *line = startLine(source.lineCount());
  const Token *last = nullptr;
  bool lineTaken = false; // the current line received a token
  auto complete = [&] {
    if (lineTaken) {
      if (!last->is(TokenKind::Newline)) {
        if (terminateLastLine_)
          scratch_.push_back(newlineToken()->id());
        finishLine(line, lines);
      }
    } else {
      releaseLastLine(line);
    }
    // Lines that were in the vector before get their lengths too.
    if (computeLengths_)
      for (size_t i = 0; i < linesBefore; ++i)
        lines[i]->setSourceLength(computeSourceLength(*lines[i]));
    messageManager().setCurrentLine(savedLine);
  };
  LineLengthCount lineLength; // the current line, refused once too long
  // At a line start, plain lines of the tokens at hand are taken in one
  // step each, without the scratch copy.
  auto takePlainLines = [&] {
    if constexpr (std::is_same_v<Source, TokensAtHand>) {
      uint64_t length = 0;
      for (std::span<const Token *const> plain = source.takePlainLine(length); !plain.empty();
           plain = source.takePlainLine(length)) {
        last = plain.back();
        finishLine(line, lines, plain, length);
        line = startLine(source.lineCount());
      }
    }
  };
  try {
    takePlainLines();
    while (const Token *token = source.next()) {
      last = token;
      lineTaken = true;
      lineLength.addOrRestart(token);
      switch (token->kind()) {
      case TokenKind::Newline:
        scratch_.push_back(token->id());
        finishLine(line, lines);
        line = startLine(source.lineCount());
        lineTaken = false;
        takePlainLines();
        break;
      case TokenKind::SemicolonComment:
        line->setEndComment(token);
        break;
      case TokenKind::Comment:
        scratch_.push_back(blankToken()->id());
        scratchLength_ += blankToken()->length();
        break;
      default:
        scratch_.push_back(token->id());
        scratchLength_ += token->length();
        break;
      }
    }
  } catch (const RaisedMessage &raised) {
    complete();
    // A line over the limit keeps its place in the message.
    if (raised.message->index() == static_cast<int32_t>(MessageId::LineTooLong) && lineTaken)
      messageManager().setCurrentLine(line);
    throw;
  } catch (...) {
    complete();
    throw;
  }
  complete();
}

int32_t LineBuilder::computeSourceLength(const LineBuffer &line) {
  return computeSourceLength(line, static_cast<uint64_t>(line.tokenLength()));
}

int32_t LineBuilder::computeSourceLength(const LineBuffer &line, uint64_t tokenLength) {
  const LineBuffer::Tokens tokens = line.tokens();
  auto length = static_cast<int32_t>(std::min<uint64_t>(tokenLength, INT32_MAX));
  for (size_t i = tokens.size(); i > 0; --i) {
    const Token *token = tokens[i - 1];
    if (token->is(TokenKind::Blank))
      length -= static_cast<int32_t>(token->length());
    else if (!token->is(TokenKind::Newline))
      break;
  }
  return length;
}

} // namespace kolma
