// Token streams: the one reading interface of every token consumer (take the
// next token, give one back, start again) and the sources behind it: token
// vectors (TokenBuffer), lines (LineBuffer, text.h), character input cut into
// tokens (TokenScanner, TextScanner) and moving cursors over a Text
// (TextReference, text.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "text/token.h"

namespace kolma {

class TokenStream {
public:
  TokenStream() = default;
  TokenStream(const TokenStream &) = default;
  TokenStream &operator=(const TokenStream &) = default;
  virtual ~TokenStream();

  // Starts again from the beginning.
  virtual void reset() = 0;
  // The next token, or null at the end.
  virtual const Token *next() = 0;
  // Gives the token back so that the next next() returns it again.
  virtual void unget(const Token *token) = 0;
  // The number of the physical source line last read; 0 for streams that
  // do not read a file.
  virtual int32_t lineCount() const;

  // Takes tokens up to and including the next newline (or to the end).
  void skipLine();
  // Takes tokens up to the next newline and gives that newline back.
  void skipToLineEnd();
  // Takes blank tokens and returns the first other token (null at the end).
  const Token *skipBlanks();
  // As skipBlanks, then gives the returned token back.
  const Token *skipBlanksKeep();
};

// The characters of the tokens (any range of token pointers) except
// newlines. Summed wide and held at the largest 32-bit value: a line of 2^31
// characters or more must still count as too long, never wrap to a small or
// negative length.
template <typename Tokens> int32_t lengthWithoutNewlines(const Tokens &tokens) {
  uint64_t total = 0;
  for (const Token *token : tokens)
    if (!token->is(TokenKind::Newline))
      total += token->length();
  return static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX));
}

// A token vector read from the front.
class TokenBuffer : public TokenStream {
public:
  TokenBuffer() = default;
  explicit TokenBuffer(TokenVector tokens) : tokens_(std::move(tokens)) {}

  void reset() override { readIndex_ = 0; }
  const Token *next() override;
  // Only the token just taken can be given back (internal error otherwise).
  void unget(const Token *token) override;
  // The characters of all tokens except newlines.
  virtual int32_t length() const;

  const Token *at(size_t index) const { return index < tokens_.size() ? tokens_[index] : nullptr; }
  size_t size() const { return tokens_.size(); }
  bool empty() const { return tokens_.empty(); }
  void append(const Token *token) { tokens_.push_back(token); }
  void appendAll(const TokenVector &tokens);
  void prependAll(const TokenVector &tokens);
  TokenVector &tokens() { return tokens_; }
  const TokenVector &tokens() const { return tokens_; }
  uint32_t readIndex() const { return readIndex_; }

protected:
  TokenVector tokens_;
  uint32_t readIndex_ = 0;
};

// Tokens owned elsewhere read from the front, without a copy; they must
// outlive the reader.
class TokenSpanReader : public TokenStream {
public:
  explicit TokenSpanReader(std::span<const Token *const> tokens) : tokens_(tokens) {}

  void reset() override { readIndex_ = 0; }
  const Token *next() override {
    return readIndex_ < tokens_.size() ? tokens_[readIndex_++] : nullptr;
  }
  // Only the token just taken can be given back (internal error otherwise).
  void unget(const Token *token) override;

private:
  std::span<const Token *const> tokens_;
  size_t readIndex_ = 0;
};

// A byte input for the scanners: a window of bytes refilled on demand.
// get() returns 0 to 255, or -1 at the end; putBack() gives back the byte
// that the last get() returned (one byte of look-back).
class CharSource {
public:
  CharSource() = default;
  CharSource(const CharSource &) = delete;
  CharSource &operator=(const CharSource &) = delete;
  virtual ~CharSource();

  int get() {
    if (current_ != end_)
      return static_cast<unsigned char>(*current_++);
    return refillAndGet();
  }
  void putBack() { --current_; }
  // The next byte when it is at hand and plain (below 128, neither a line
  // feed nor a backslash), taken; else -1 with nothing taken.
  int takePlainByte() {
    if (current_ == end_)
      return -1;
    const auto c = static_cast<unsigned char>(*current_);
    if (c >= 0x80 || c == '\n' || c == '\\')
      return -1;
    ++current_;
    return c;
  }
  // Takes the bytes already at hand (no refill) from the next one on while
  // `accept` holds for them, and returns them.
  template <typename Accept> std::string_view takeWhile(Accept accept) {
    const char *start = current_;
    while (current_ != end_ && accept(static_cast<unsigned char>(*current_)))
      ++current_;
    return {start, static_cast<size_t>(current_ - start)};
  }
  // The bytes already at hand, none taken; skip() takes the first n of them.
  std::string_view atHand() const { return {current_, static_cast<size_t>(end_ - current_)}; }
  void skip(size_t count) { current_ += count; }
  // Positions the input at its beginning; false when it cannot.
  virtual bool rewind() = 0;

protected:
  // Makes the next bytes available in [current_, end_); false at the end.
  virtual bool refill() = 0;

  const char *current_ = nullptr;
  const char *end_ = nullptr;

private:
  int refillAndGet();
};

// Bytes of an in-memory string (owned copy).
class StringSource final : public CharSource {
public:
  explicit StringSource(std::string text);
  bool rewind() override;

protected:
  bool refill() override { return false; }

private:
  std::string text_;
};

// Bytes of a file read in blocks. A carriage return directly followed by a
// line feed is delivered as the line feed alone; a lone carriage return
// stays.
class FileSource final : public CharSource {
public:
  FileSource() = default;
  explicit FileSource(const std::string &path) { open(path); }
  bool open(const std::string &path);
  bool isOpen() const { return file_.is_open(); }
  void close();
  bool rewind() override;

protected:
  bool refill() override;

private:
  static constexpr size_t kBlockSize = 64 * 1024;
  std::ifstream file_;
  std::unique_ptr<char[]> block_;
  bool carriageReturnHeld_ = false;
  bool started_ = false; // a block was read since the file was opened
};

// Cuts characters into tokens by the lexical rules. A backslash directly
// followed by a line feed is removed everywhere (line continuation) and the
// physical lines are still counted. ";" is a one-character token and "/"
// always a slash; the TextScanner adds comments.
class TokenScanner : public TokenStream {
public:
  TokenScanner(CharSource &input, int32_t charset);

  void reset() override;
  const Token *next() override;
  // Any tokens, any number; they come back in reverse order.
  void unget(const Token *token) override { pushedBack_.push_back(token); }
  int32_t lineCount() const override { return lines_; }

  // Cuts the next token from the characters; null at the end of input.
  virtual const Token *scan();

  // The next character (its bytes appended to the token text), or -1.
  // A plain byte inside a line is taken here; readCharSlow() does the rest.
  int readChar() {
    if (pendingSize_ == 0 && !atLineStart_) {
      const int c = input_.takePlainByte();
      if (c >= 0) {
        text_.push_back(static_cast<char>(c));
        lastCharSize_ = 1;
        return c;
      }
    }
    return readCharSlow();
  }
  // Gives back the character just read (-1 is ignored): one character of
  // look-ahead.
  void unreadChar(int c) {
    if (c >= 0 && pendingSize_ == 0 && lastCharSize_ == 1 && !text_.empty()) {
      pending_[0] = text_.back();
      text_.pop_back();
      pendingSize_ = 1;
      lastCharSize_ = 0;
      return;
    }
    unreadCharSlow(c);
  }

protected:
  // scan() once its first character c (not -1) is read.
  const Token *scanFrom(int c);
  // Reads characters while `accept` holds, which it must not for a line
  // feed, a backslash or a byte above 127: runs of plain bytes at hand are
  // taken at once, the others go through readChar(). Returns the first
  // character refused, as readChar() does.
  template <typename Accept> int readWhile(Accept accept) {
    for (;;) {
      if (pendingSize_ == 0 && !atLineStart_) {
        const std::string_view run = input_.takeWhile(accept);
        if (!run.empty()) {
          text_.append(run);
          lastCharSize_ = 1;
        }
      }
      const int c = readChar();
      if (c < 0 || !accept(c))
        return c;
    }
  }

  const Token *scanIdentifier();
  const Token *scanNumber();
  const Token *scanQuoted(TokenKind kind);
  const Token *scanBlank();
  const Token *scanOther();
  // After "/" and its second character ("/" or "*").
  const Token *scanComment(int second);
  const Token *scanSemicolonComment();
  // Interns the token text with the kind and starts a new token text.
  const Token *finish(TokenKind kind);
  // The usual token cut straight from the bytes at hand, or null with
  // nothing taken (see scanner.cpp).
  const Token *scanAtHand();

private:
  int readCharSlow();
  void unreadCharSlow(int c);
  const Token *scanOperator(int c);

  CharSource &input_;
  // The run's one interning table (kept, not replaced, by clearTokens).
  TokenTable &table_;
  TokenVector pushedBack_;
  int32_t charset_;
  std::string text_;
  size_t lineStartInText_ = 0; // where the last line in text_ begins
  // The bytes of the character given back by unreadChar (two for a
  // Shift-JIS double-byte character), and how many bytes the last
  // character read had.
  char pending_[2] = {0, 0};
  uint8_t pendingSize_ = 0;
  uint8_t lastCharSize_ = 0;
  int32_t lines_ = 0;
  bool atLineStart_ = true;
};

// A TokenScanner that also recognises comments: "/*...*/" and "//..."
// (kind 40) and ";" to the end of the line (kind 39).
class TextScanner : public TokenScanner {
public:
  using TokenScanner::TokenScanner;
  const Token *scan() override;
};

// The tokens that a plain TokenScanner cuts from a string.
TokenVector scanTokens(std::string_view text, int32_t charset);

} // namespace kolma
