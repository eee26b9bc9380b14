// The source text of a run: source files (the inclusion tree), lines of
// interned tokens, positions and ranges that follow edits, the editable text
// store and the readers that walk it.
//
// The whole source is read into a Text, a vector of LineBuffer lines. The
// passes read it through TextReferences and rewrite it in place: a range of
// token positions is replaced by new lines. Every reader, position and range
// registered with the Text as a TextListener is told about each replacement
// (a TextEdit) so that it keeps designating the same tokens, and the replaced
// lines hang under the first new line as its history for the list file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "text/line.h"
#include "text/line_store.h"
#include "text/position.h"
#include "text/source_file.h"
#include "text/token.h"
#include "text/token_stream.h"

namespace kolma {

// Takes finished lines in their order (a writer that does not wait for the
// end of the pass).
class LineSink {
public:
  LineSink() = default;
  LineSink(const LineSink &) = delete;
  LineSink &operator=(const LineSink &) = delete;
  virtual ~LineSink();
  virtual void takeLine(const LineBuffer &line) = 0;
};

// The listeners of a Text, in the order they came: the first few in the
// list itself (a nested level has a reader and a few positions, and is made
// for every loop iteration and macro call), more in a block of their own.
class ListenerList {
public:
  ListenerList() = default;
  ListenerList(const ListenerList &) = delete;
  ListenerList &operator=(const ListenerList &) = delete;

  TextListener **begin() { return data_; }
  TextListener **end() { return data_ + size_; }
  size_t size() const { return size_; }
  void push_back(TextListener *listener) {
    if (size_ == capacity_)
      grow();
    data_[size_++] = listener;
  }
  void erase(TextListener **at) {
    std::copy(at + 1, end(), at);
    --size_;
  }
  // Drops the listeners from `first` to the end.
  void eraseFrom(TextListener **first) { size_ = static_cast<size_t>(first - data_); }

private:
  static constexpr size_t kInPlace = 6;
  void grow();

  TextListener *inPlace_[kInPlace] = {};
  std::unique_ptr<TextListener *[]> block_;
  TextListener **data_ = inPlace_;
  size_t size_ = 0;
  size_t capacity_ = kInPlace;
};

// The editable line store. It does not own its lines (the line registry
// does) and it does not own its listeners.
class Text {
public:
  explicit Text(int32_t level = 0) : level_(level) {}
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  ~Text();

  int32_t level() const { return level_; }
  // Whether edits keep the lines they replace as history (the default).
  // Without history an edit inside one line rewrites that line in place
  // (same line, new tokens) and a blanked line stays the same line too.
  void setKeepHistory(bool keep) { keepHistory_ = keep; }
  bool keepsHistory() const { return keepHistory_; }
  // Reads the stream into lines (depth = level, numbers from the stream,
  // lengths computed, last line terminated) and appends them.
  void load(TokenStream &stream, SourceFile *file);
  // Reads the option prologue: lines numbered 0, a last line without a
  // newline left as it is.
  void loadPrologue(TokenStream &stream, SourceFile *file);
  void setMainFile(SourceFile *file) { mainFile_ = file; }
  SourceFile *mainFile() const { return mainFile_; }

  int32_t lineCount() const { return static_cast<int32_t>(lines_.size()); }
  // Null when out of range.
  LineBuffer *lineAt(int32_t index) const {
    return index >= 0 && index < lineCount() ? lines_.at(static_cast<size_t>(index)) : nullptr;
  }

  // Token navigation.
  const Token *tokenAt(const Position &position) const;
  void advance(Position &position) const;
  void retreat(Position &position) const;
  void collect(const Range &range, TokenVector &tokens) const;

  // Line operations (no listener is told).
  void copyLines(int32_t first, int32_t last, std::vector<LineBuffer *> &lines) const;
  void eraseLines(int32_t first, int32_t last);
  void insertLines(int32_t index, const std::vector<LineBuffer *> &lines);
  void appendLines(const std::vector<LineBuffer *> &lines);
  void appendTo(std::vector<LineBuffer *> &lines) const;
  void truncateAt(const Position &position);
  void resize(int32_t count, LineBuffer *filler);
  void setOverride(int32_t fromLine, const std::string &file, int32_t firstNumber);

  // Gives the first `count` lines to the sink in order and removes them;
  // the listeners are told as of an edit that replaced them by nothing, and
  // the lines are recycled (LineBuffer::recycle). For a pass that is done
  // with the front of the text: nothing may refer to these lines any more.
  void handOverFront(int32_t count, LineSink &sink);

  // Edits: each ends with one notify().
  void replace(const Range &range, std::vector<LineBuffer *> newLines, bool keepComment);
  void replaceWithTokens(const Range &range, const TokenVector &tokens, bool keepComment);
  void blankLine(int32_t index);

  // Changes with every change of the lines or their tokens (readers keep
  // what they looked up while it stays the same).
  uint64_t version() const { return version_; }

  void addListener(TextListener *listener);
  void removeListener(TextListener *listener);
  size_t listenerCount() const { return listeners_.size(); }
  // Updates every listener, then drops those that became invalid.
  void notify(const TextEdit &edit);

private:
  // replace() of `newCount` lines (none: one new empty line); `inner`, when
  // given, becomes the tokens of a single new line.
  void replaceRange(const Range &range, LineBuffer *const *newLines, size_t newCount,
                    const TokenVector *inner, bool keepComment);
  // replaceRange() within one line without history: the line itself takes
  // its new tokens (`inner`, or none, in place of the range).
  void rewriteLine(const Range &range, const TokenVector *inner, bool keepComment);

  int32_t level_;
  bool keepHistory_ = true;
  uint64_t version_ = 0;
  LineStore lines_;
  ListenerList listeners_;
  SourceFile *mainFile_ = nullptr;
};

// A moving cursor over a range of a Text that follows the Text's edits: a
// replacement at the cursor is read next, one before it is skipped, and a
// cursor inside a replaced range ends the reading.
class TextReference final : public TokenStream {
public:
  // Over the whole text: (0, 0) to (line count, 0).
  explicit TextReference(Text &text);
  TextReference(Text &text, const Range &range);
  TextReference(const TextReference &) = delete;
  TextReference &operator=(const TextReference &) = delete;
  ~TextReference() override;

  void reset() override;
  // The usual case, inline: the cursor is on the line read last, and the
  // text has not changed since. Callers that hold a TextReference (the
  // processors' readers) take a token without a call.
  const Token *next() override {
    if (cursor_.line == lineIndex_ && lineVersion_ == text_.version() && cursor_.valid &&
        cursor_.column >= 0 && cursor_.column < lineLimit_)
      return takeToken(lineTokens_, lineSize_);
    return nextOnAnotherLine();
  }
  // TokenStream::skipBlanks with the reader's own next(): the blanks of
  // the cached line are taken without a call each.
  const Token *skipBlanks() {
    const Token *token = next();
    while (token != nullptr && token->is(TokenKind::Blank))
      token = next();
    return token;
  }
  // Moves the cursor back one token (a null token is ignored); the token
  // itself is not checked.
  void unget(const Token *token) override;

  Text &text() const { return text_; }
  const Range &range() const { return range_; }
  const Position &cursor() const { return cursor_; }
  void cursorPosition(Position &out) const { out = cursor_; }
  // The line of the cursor, null past the end.
  LineBuffer *currentLine() const { return text_.lineAt(cursor_.line); }
  // skipLine() in one step when the cursor's line ends with a newline
  // inside the range.
  void passLine();
  // The cursor moved back by one token; internal error at the range start.
  void previousPosition(Position &out) const;

private:
  // next() when the cached line does not serve: looks the cursor's line up
  // (stepping over lines left empty) and caches it.
  const Token *nextOnAnotherLine();
  // Keeps the cursor's line (where next() found a token) for the next call.
  void rememberLine(const LineBuffer &line);
  // The token at the cursor's column of the cursor's line (`size` tokens),
  // the cursor moved past it.
  const Token *takeToken(const TokenId *tokens, int32_t size) {
    const Token *token = tokenOf(tokens[cursor_.column]);
    if (cursor_.column == size - 1) {
      ++cursor_.line;
      cursor_.column = 0;
    } else {
      ++cursor_.column;
    }
    return token;
  }

  Text &text_;
  Range range_;
  Position cursor_;
  // The line read last, valid while the text's version is lineVersion_:
  // its index, tokens, size, and the columns before the range's end.
  int32_t lineIndex_ = -1;
  uint64_t lineVersion_ = 0;
  const TokenId *lineTokens_ = nullptr;
  int32_t lineSize_ = 0;
  int32_t lineLimit_ = 0;
};

// Releases the line and source-file registries (end of run).
void clearTextRegistries();

} // namespace kolma
