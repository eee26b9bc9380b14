#include "text/token_stream.h"

#include <algorithm>
#include <cstdint>

#include "base/error.h"

namespace kolma {

namespace {
constexpr std::string_view kModule = "token_stream";
}

TokenStream::~TokenStream() = default;

int32_t TokenStream::lineCount() const { return 0; }

void TokenStream::skipLine() {
  while (const Token *token = next())
    if (token->is(TokenKind::Newline))
      return;
}

void TokenStream::skipToLineEnd() {
  while (const Token *token = next()) {
    if (token->is(TokenKind::Newline)) {
      unget(token);
      return;
    }
  }
}

const Token *TokenStream::skipBlanks() {
  const Token *token = next();
  while (token != nullptr && token->is(TokenKind::Blank))
    token = next();
  return token;
}

// Peeks at the first token that is not blank; the blanks before it stay consumed. At the end there
// is nothing to give back.
const Token *TokenStream::skipBlanksKeep() {
  const Token *token = skipBlanks();
  if (token != nullptr)
    unget(token);
  return token;
}

const Token *TokenBuffer::next() {
  // The index stays put at the end, so the last token can still be given back after a null.
  if (readIndex_ < tokens_.size())
    return tokens_[readIndex_++];
  return nullptr;
}

void TokenBuffer::unget(const Token *token) {
  // Testing for zero first keeps the index from wrapping below the first token.
  if (readIndex_ == 0 || tokens_[readIndex_ - 1] != token)
    raiseInternal(kModule, 1);
  --readIndex_;
}

void TokenSpanReader::unget(const Token *token) {
  if (readIndex_ == 0 || tokens_[readIndex_ - 1] != token)
    raiseInternal(kModule, 2);
  --readIndex_;
}

int32_t TokenBuffer::length() const { return lengthWithoutNewlines(tokens_); }

void TokenBuffer::appendAll(const TokenVector &tokens) {
  tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
}

// The read index is not shifted: after one token was taken, prepending one makes next() return
// that token again.
void TokenBuffer::prependAll(const TokenVector &tokens) {
  tokens_.insert(tokens_.begin(), tokens.begin(), tokens.end());
}

} // namespace kolma
