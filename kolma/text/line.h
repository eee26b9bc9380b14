// The lines of a run: each a run of interned tokens with where it came from
// and what it replaced, and the builder that splits a token stream into
// lines.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "text/source_file.h"
#include "text/token.h"
#include "text/token_stream.h"

namespace kolma {

// A read-only run of lines (a line's history), valid as long as the line
// that holds it is not edited.
class LineList {
public:
  using value_type = LineBuffer *;
  using const_iterator = LineBuffer *const *;
  using iterator = const_iterator;

  LineList() = default;
  LineList(LineBuffer *const *data, size_t size) : data_(data), size_(size) {}

  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  LineBuffer *front() const { return data_[0]; }
  LineBuffer *operator[](size_t index) const { return data_[index]; }

  friend bool operator==(const LineList &list, const std::vector<LineBuffer *> &lines) {
    return std::equal(list.begin(), list.end(), lines.begin(), lines.end());
  }

private:
  LineBuffer *const *data_ = nullptr;
  size_t size_ = 0;
};

// A read-only run of a line's tokens, held as token numbers and read as
// tokens; valid as long as the line is not given new tokens.
class TokenRun {
public:
  class iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = const Token *;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = const Token *;

    iterator() = default;
    explicit iterator(const TokenId *at) : at_(at) {}
    const Token *operator*() const { return tokenOf(*at_); }
    const Token *operator[](difference_type n) const { return tokenOf(at_[n]); }
    iterator &operator++() { return ++at_, *this; }
    iterator operator++(int) { return iterator(at_++); }
    iterator &operator--() { return --at_, *this; }
    iterator operator--(int) { return iterator(at_--); }
    iterator &operator+=(difference_type n) { return at_ += n, *this; }
    iterator &operator-=(difference_type n) { return at_ -= n, *this; }
    friend iterator operator+(iterator it, difference_type n) { return it += n; }
    friend iterator operator+(difference_type n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(iterator a, iterator b) { return a.at_ - b.at_; }
    friend auto operator<=>(iterator a, iterator b) = default;

  private:
    const TokenId *at_ = nullptr;
  };
  using const_iterator = iterator;

  TokenRun() = default;
  TokenRun(const TokenId *data, size_t size) : data_(data), size_(size) {}

  iterator begin() const { return iterator(data_); }
  iterator end() const { return iterator(data_ + size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Token *operator[](size_t index) const { return tokenOf(data_[index]); }
  const Token *front() const { return tokenOf(data_[0]); }
  const Token *back() const { return tokenOf(data_[size_ - 1]); }
  TokenRun first(size_t count) const { return {data_, count}; }
  TokenRun subspan(size_t offset) const { return {data_ + offset, size_ - offset}; }
  TokenRun subspan(size_t offset, size_t count) const { return {data_ + offset, count}; }
  // The token numbers.
  const TokenId *data() const { return data_; }

private:
  const TokenId *data_ = nullptr;
  size_t size_ = 0;
};

// Tokens given to a line: pointers (a vector, an array, a span) or a run of
// another line's (or the same line's) tokens.
class TokenPiece {
public:
  TokenPiece() = default;
  TokenPiece(std::span<const Token *const> tokens)
      : pointers_(tokens.data()), size_(tokens.size()) {}
  TokenPiece(const TokenVector &tokens) : pointers_(tokens.data()), size_(tokens.size()) {}
  template <size_t N> TokenPiece(const Token *const (&tokens)[N]) : pointers_(tokens), size_(N) {}
  TokenPiece(TokenRun run) : ids_(run.data()), size_(run.size()) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Writes the token numbers to `out` and returns the end of what it wrote.
  // Inline: a line's tokens are set from three pieces, mostly two of them
  // empty.
  TokenId *copyTo(TokenId *out) const {
    if (size_ == 0)
      return out;
    if (ids_ != nullptr)
      return std::copy(ids_, ids_ + size_, out);
    for (size_t i = 0; i < size_; ++i)
      *out++ = pointers_[i]->id();
    return out;
  }

private:
  const Token *const *pointers_ = nullptr;
  const TokenId *ids_ = nullptr;
  size_t size_ = 0;
};

// One line of a Text: its tokens (a complete line ends with a newline
// token), where it came from and what it replaced. Created by create() and
// owned by a global registry until clearLines(), so lines referenced from
// texts, histories and messages live for the whole run. A history of one
// line (every blanked directive line and most replacements) is held in the
// line itself; the rarely used parts (a longer history, override, notes,
// origin) live in a side record allocated only when one of them is set, to
// keep the many plain and edited lines small. The tokens are a run in the
// line registry's token arena: setting them copies them there, and they are
// released with the lines.
class LineBuffer final : public MessageLine {
public:
  using Tokens = TokenRun;

  static LineBuffer *create(SourceFile *file, int32_t depth, int32_t lineNumber);

  LineBuffer(SourceFile *file, int32_t depth, int32_t lineNumber)
      : lineNumber_(lineNumber), depth_(clampField(depth, kMaxDepth)),
        file_(file != nullptr ? file->number() : 0) {}
  LineBuffer(const LineBuffer &) = delete;
  LineBuffer &operator=(const LineBuffer &) = delete;
  // Inline: a recycled line is destroyed before its slot is reused, and
  // nearly no line has a side record.
  ~LineBuffer() override {
    if (hasExtras())
      releaseExtras();
  }

  SourceFile *file() const { return sourceFileOf(file_); }
  // Expansion depth: 0 for lines read from a file, d + 1 for a line made by
  // replacing a line of depth d (held at kMaxDepth, far beyond what the
  // nesting limits let a run reach).
  int32_t depth() const { return static_cast<int32_t>(depth_); }
  // The physical line number in the file (1-based); 0 for prologue lines.
  int32_t lineNumber() const override { return lineNumber_; }
  // Characters of the code without newline, trailing blanks and end comment
  // (held at kMaxSourceLength, above the line-length limit).
  int32_t sourceLength() const { return static_cast<int32_t>(sourceLength_); }
  void setSourceLength(int32_t length) { sourceLength_ = clampField(length, kMaxSourceLength); }

  // The ";" comment that ends the line (kept outside the token vector).
  const Token *endComment() const { return tokenOf(endComment_); }
  // A null token is ignored; a token not of kind 39 is an internal error.
  void setEndComment(const Token *token);
  void clearEndComment() { endComment_ = 0; }

  // The lines this line replaced.
  LineList history() const;
  // Descends through the first history entries to a line without history
  // and appends the line there / sets its history (setHistoryLine: to the
  // one line, with no vector made).
  void addHistory(LineBuffer *line);
  void setHistory(std::vector<LineBuffer *> lines);
  void setHistoryLine(LineBuffer *line);

  // The #line override: one set on this line (a copy keeps its original's),
  // else the one its file gives for its load ordinal.
  bool hasOverride() const;
  // The override; only meaningful when hasOverride().
  LineOverride overrideData() const;
  void setOverride(int32_t lineNumber, std::string_view fileName);

  // The place of a line read from a file among the lines read into that
  // file (1, 2, ...); 0 for every line made otherwise.
  int32_t loadOrdinal() const { return static_cast<int32_t>(loadOrdinal_); }
  void setLoadOrdinal(int32_t ordinal) { loadOrdinal_ = static_cast<uint32_t>(ordinal); }

  // Texts shown after the line in the listing (attached messages among them).
  const std::vector<std::string> &notes() const;
  void addNote(std::string note);

  // The line this one was cloned from, or null.
  LineBuffer *origin() const;
  bool listed() const { return listed_ != 0; }
  void setListed() { listed_ = 1; }

  Tokens tokens() const { return {tokens_, size_}; }
  const Token *at(size_t index) const { return index < size_ ? tokenOf(tokens_[index]) : nullptr; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Replaces the tokens by a copy of `tokens`.
  void setTokens(TokenPiece tokens);
  // Replaces the tokens by prefix + middle + suffix (any of them may be this
  // line's own tokens).
  void setTokens(TokenPiece prefix, TokenPiece middle, TokenPiece suffix);
  // Replaces the tokens [first, last) by `middle` (not this line's own
  // tokens). When the line is the only holder of its run and the result is
  // no longer, the run is rewritten where it is; otherwise as setTokens.
  // Spans of the old tokens are not valid after it.
  void rewriteTokens(size_t first, size_t last, TokenPiece middle);

  // The characters of the tokens except newlines.
  int32_t tokenLength() const;
  // The characters of the tokens plus the end comment.
  int32_t length() const;

  // The concatenated token texts, with the end comment placed before the
  // final line feed.
  std::string text() const;
  void appendText(std::string &out) const;
  // text() for lines with a positive number, else empty.
  std::string sourceText() const;
  // The list-file prefix: number, include level and expansion marks.
  std::string listingPrefix() const;
  void appendListingPrefix(std::string &out) const;
  std::string listingText() const;
  // The history's full listings, this line's listing text, the notes.
  std::string fullListing() const;
  void appendFullListing(std::string &out) const;

  // Hands a finished line back to the registry, which reuses its memory (and
  // its token run, when the line alone holds it) for lines made later. Only
  // a line that nothing else can refer to is taken: one that was never
  // cloned, with no side record (no history of several lines, override,
  // notes, so no message) and a positive number (messages of other lines
  // are attached, as notes). The caller guarantees that no text or history
  // holds the line any more. True when the line was taken.
  static bool recycle(LineBuffer *line);

  // A copy with depth + 1 whose origin is this line.
  LineBuffer *clone() const;
  // The same copy numbered and measured like another line (the lines a
  // loop produces are numbered like the loop's end line).
  LineBuffer *clone(int32_t lineNumber, int32_t sourceLength) const;

  // MessageLine.
  const void *sourceFileIdentity() const override { return file(); }
  std::string displayFileName() const override;
  bool lineOverride(std::string &fileName, int32_t &number) const override;
  void attachMessage(const std::string &text) override { addNote(text); }
  std::string lineText() const override;

private:
  struct Extras {
    std::vector<LineBuffer *> history;
    std::vector<std::string> notes;
    LineOverride override;
    bool hasOverride = false;
    LineBuffer *origin = nullptr;
  };
  // What `side_` holds, told by its low bits.
  static constexpr uintptr_t kSideMask = 3;
  static constexpr uintptr_t kSideExtras = 1;
  static constexpr uintptr_t kSideOrigin = 2;
  uintptr_t sideTag() const { return reinterpret_cast<uintptr_t>(side_) & kSideMask; }
  // The side record, created on first use; a one-line history or an origin
  // moves into it.
  Extras &extras();
  bool hasExtras() const { return sideTag() == kSideExtras; }
  Extras *extrasOrNull() const {
    return hasExtras()
               ? reinterpret_cast<Extras *>(reinterpret_cast<uintptr_t>(side_) - kSideExtras)
               : nullptr;
  }
  // The origin held without a side record (a plain clone), or null.
  LineBuffer *taggedOrigin() const {
    return sideTag() == kSideOrigin
               ? reinterpret_cast<LineBuffer *>(reinterpret_cast<uintptr_t>(side_) - kSideOrigin)
               : nullptr;
  }
  void releaseExtras();
  // The override set on the line, else its file's for its load ordinal.
  bool lineOverrideData(LineOverride &result) const;
  // The history anchor's part of addHistory / setHistory.
  void assignHistory(std::vector<LineBuffer *> lines);

  const TokenId *tokens_ = nullptr;
  uint32_t size_ = 0;
  int32_t lineNumber_;
  // One word for both: lines are many.
  static constexpr uint32_t kMaxDepth = (uint32_t{1} << 15) - 1;
  static constexpr uint32_t kMaxSourceLength = (uint32_t{1} << 17) - 1;
  static uint32_t clampField(int32_t value, uint32_t most) {
    return value <= 0 ? 0 : std::min(static_cast<uint32_t>(value), most);
  }
  uint32_t depth_ : 15;
  uint32_t sourceLength_ : 17 = 0;
  // Packed into one word: lines are many.
  uint32_t listed_ : 1 = 0;
  // The token run was made for this line alone (no clone shares it).
  uint32_t ownsRun_ : 1 = 0;
  // A clone refers to this line as its origin (or the line was recycled).
  uint32_t copied_ : 1 = 0;
  uint32_t loadOrdinal_ : 29 = 0;
  // The file's number (sourceFileOf) and the end comment's token number:
  // 4 bytes each, which keeps the line at 64 bytes.
  uint32_t file_;
  TokenId endComment_ = 0;
  // Null; the one line of the history; with the low bits 1, the address of
  // the side record this line owns (which then holds the whole history and
  // the origin); with the low bits 2, the origin of a clone that has no
  // history yet (the many lines of loops need no side record then).
  LineBuffer *side_ = nullptr;
};

// Destroys every LineBuffer (end of run).
void clearLines();

// The most characters one line may hold (its tokens without the line end,
// with its end comment). A longer line ends the run with Fatal 040, as soon
// as it is read or made.
inline constexpr int32_t kLineLengthLimit = 65536;

// The one check of that limit: Fatal 040 when a line of `length`
// characters is too long. Both passes and the line builder use it.
inline void checkLineLength(uint64_t length) {
  if (length > static_cast<uint64_t>(kLineLengthLimit))
    raiseFatal(MessageId::LineTooLong);
}

// The length of a line being made, counted as its tokens are added, so that
// a line past the limit is refused at once instead of after its whole length
// has been held in memory (a replacement that doubles at every level). add()
// does not count line ends (a part of one line); addOrRestart() begins the
// next line at a line end (tokens of several lines).
class LineLengthCount {
public:
  void add(const Token *token) {
    if (!token->is(TokenKind::Newline)) {
      length_ += token->length();
      checkLineLength(length_);
    }
  }
  void addOrRestart(const Token *token) {
    if (token->is(TokenKind::Newline))
      length_ = 0;
    else
      add(token);
  }
  template <typename Tokens> void addAll(const Tokens &tokens) {
    for (const Token *token : tokens)
      add(token);
  }
  uint64_t length() const { return length_; }

private:
  uint64_t length_ = 0;
};

// Splits a token stream, or tokens at hand, into lines. A line that passes
// kLineLengthLimit raises Fatal 040 at once.
class LineBuilder {
public:
  LineBuilder(TokenStream &stream, SourceFile *file, int32_t depth)
      : stream_(&stream), file_(file), depth_(depth) {}
  // Over tokens owned elsewhere (a macro's expanded body, a replacement),
  // read in place without a stream; they must outlive build(). Their lines
  // are numbered 1 unless useFixedLineNumber() says otherwise.
  LineBuilder(std::span<const Token *const> tokens, SourceFile *file, int32_t depth)
      : tokens_(tokens), file_(file), depth_(depth) {}

  // Every line gets the number n instead of the stream's line count.
  void useFixedLineNumber(int32_t number);
  // A last line without a newline gets the shared newline token.
  void terminateLastLine() { terminateLastLine_ = true; }
  // Every line gets sourceLength n; lengths are not computed.
  void inheritLength(int32_t length);

  // Appends the lines of the stream to `lines`. ";" comments become end
  // comments, other comments the shared blank token. The diagnostics'
  // current line is each line while it is built and is restored at the end.
  void build(std::vector<LineBuffer *> &lines);

  // The sourceLength rule: token characters without newlines, less the
  // blanks that end the code.
  static int32_t computeSourceLength(const LineBuffer &line);

private:
  // The same for a line whose token characters without newlines
  // (tokenLength()) are known already.
  static int32_t computeSourceLength(const LineBuffer &line, uint64_t tokenLength);
  // build() over either source: a TokenStream, or the tokens at hand read
  // by an inline cursor (see line.cpp).
  template <typename Source> void buildFrom(Source &source, std::vector<LineBuffer *> &lines);
  LineBuffer *startLine(int32_t streamLineCount);
  // Gives the line the scratch tokens (or `tokens`, with `tokenLength`
  // characters besides line ends) and appends it to `lines`.
  void finishLine(LineBuffer *line, std::vector<LineBuffer *> &lines);
  void finishLine(LineBuffer *line, std::vector<LineBuffer *> &lines, TokenPiece tokens,
                  uint64_t tokenLength);

  TokenStream *stream_ = nullptr; // null: the builder reads tokens_
  std::span<const Token *const> tokens_;
  SourceFile *file_;
  int32_t depth_;
  int32_t fixedLineNumber_ = 0;
  int32_t inheritedLength_ = 0;
  bool numberFromStream_ = true;
  bool computeLengths_ = true;
  bool terminateLastLine_ = false;
  // The current line's token numbers, copied to its run as they stand, and
  // their characters without newlines (counted as they come: the line's
  // source length needs no second pass over its tokens).
  std::vector<TokenId> scratch_;
  uint64_t scratchLength_ = 0;
};

} // namespace kolma
