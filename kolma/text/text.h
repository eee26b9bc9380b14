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

#include "base/error.h"
#include "text/line_store.h"
#include "text/token.h"
#include "text/token_stream.h"

namespace kolma {

class LineBuffer;
class Text;

// One node of the inclusion tree. Created by create() and owned by a global
// registry until clearSourceFiles().
class SourceFile {
public:
  static SourceFile *create(std::string name, int32_t level);

  SourceFile(std::string name, int32_t level) : name_(std::move(name)), level_(level) {}
  SourceFile(const SourceFile &) = delete;
  SourceFile &operator=(const SourceFile &) = delete;

  // The name as written (command line or #include directive).
  const std::string &name() const { return name_; }
  // The path under which the file was opened; empty until set.
  const std::string &path() const { return path_; }
  void setPath(std::string path) { path_ = std::move(path); }
  // The path when there is one, else the name.
  const std::string &displayName() const { return path_.empty() ? name_ : path_; }
  // 0 for the main source, the parent's level + 1 for an included file.
  int32_t level() const { return level_; }

  // Adds an included file; its level must be this level + 1.
  void addChild(SourceFile *child);
  const std::vector<SourceFile *> &children() const { return children_; }
  // The including files, from the main file down to the parent.
  const std::vector<SourceFile *> &ancestors() const { return ancestors_; }
  // True when both ancestor chains start with the same file; `index` then
  // receives the position of the last entry the chains share.
  bool commonAncestor(const SourceFile &other, int32_t &index) const;

  // Appends the listing text of the line's original (following `origin`)
  // unless that line was listed already.
  void appendListing(LineBuffer *line);
  void appendListingOfAll(const std::vector<LineBuffer *> &lines);
  const std::string &listing() const { return listing_; }

private:
  std::string name_;
  std::string path_;
  int32_t level_;
  std::vector<SourceFile *> children_;
  std::vector<SourceFile *> ancestors_;
  std::string listing_;
};

// Destroys every SourceFile (end of run).
void clearSourceFiles();

// A #line override of a line's position in messages.
struct LineOverride {
  int32_t lineNumber = 0;
  std::string fileName;
};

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
class LineBuffer final : public TokenStream, public MessageLine {
public:
  using Tokens = std::span<const Token *const>;

  static LineBuffer *create(SourceFile *file, int32_t depth, int32_t lineNumber);

  LineBuffer(SourceFile *file, int32_t depth, int32_t lineNumber)
      : lineNumber_(lineNumber), depth_(depth), file_(file) {}
  LineBuffer(const LineBuffer &) = delete;
  LineBuffer &operator=(const LineBuffer &) = delete;
  ~LineBuffer() override;

  SourceFile *file() const { return file_; }
  // Expansion depth: 0 for lines read from a file, d + 1 for a line made by
  // replacing a line of depth d.
  int32_t depth() const { return depth_; }
  // The physical line number in the file (1-based); 0 for prologue lines.
  int32_t lineNumber() const override { return lineNumber_; }
  // Characters of the code without newline, trailing blanks and end comment.
  int32_t sourceLength() const { return sourceLength_; }
  void setSourceLength(int32_t length) { sourceLength_ = length; }

  // The ";" comment that ends the line (kept outside the token vector).
  const Token *endComment() const { return endComment_; }
  // A null token is ignored; a token not of kind 39 is an internal error.
  void setEndComment(const Token *token);

  // The lines this line replaced.
  LineList history() const;
  // Descends through the first history entries to a line without history
  // and appends the line there / sets its history (setHistoryLine: to the
  // one line, with no vector made).
  void addHistory(LineBuffer *line);
  void setHistory(std::vector<LineBuffer *> lines);
  void setHistoryLine(LineBuffer *line);

  bool hasOverride() const;
  // The #line override; only meaningful when hasOverride().
  const LineOverride &overrideData() const;
  void setOverride(int32_t lineNumber, std::string fileName);

  // Texts shown after the line in the listing (attached messages among them).
  const std::vector<std::string> &notes() const;
  void addNote(std::string note);

  // The line this one was cloned from, or null.
  LineBuffer *origin() const;
  bool listed() const { return listed_; }
  void setListed() { listed_ = true; }

  // Reading the tokens as a stream.
  void reset() override { readIndex_ = 0; }
  const Token *next() override { return readIndex_ < size_ ? tokens_[readIndex_++] : nullptr; }
  // Only the token just taken can be given back (internal error otherwise).
  void unget(const Token *token) override;

  Tokens tokens() const { return {tokens_, size_}; }
  const Token *at(size_t index) const { return index < size_ ? tokens_[index] : nullptr; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Replaces the tokens by a copy of `tokens`.
  void setTokens(Tokens tokens);
  // Replaces the tokens by prefix + middle + suffix (any of them may be this
  // line's own tokens).
  void setTokens(Tokens prefix, Tokens middle, Tokens suffix);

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
  std::string listingText() const;
  // The history's full listings, this line's listing text, the notes.
  std::string fullListing() const;
  void appendFullListing(std::string &out) const;

  // A copy with depth + 1 whose origin is this line.
  LineBuffer *clone() const;

  // MessageLine.
  const void *sourceFileIdentity() const override { return file_; }
  std::string displayFileName() const override;
  bool lineOverride(std::string &fileName, int32_t &number) const override;
  void attachMessage(const std::string &text) override { addNote(text); }

private:
  struct Extras {
    std::vector<LineBuffer *> history;
    std::vector<std::string> notes;
    LineOverride override;
    bool hasOverride = false;
    LineBuffer *origin = nullptr;
  };
  // The side record, created on first use; a one-line history moves into it.
  Extras &extras();
  bool hasExtras() const { return (reinterpret_cast<uintptr_t>(side_) & 1) != 0; }
  Extras *extrasOrNull() const {
    return hasExtras() ? reinterpret_cast<Extras *>(reinterpret_cast<uintptr_t>(side_) - 1)
                       : nullptr;
  }
  // The history anchor's part of addHistory / setHistory.
  void assignHistory(std::vector<LineBuffer *> lines);

  const Token *const *tokens_ = nullptr;
  uint32_t size_ = 0;
  uint32_t readIndex_ = 0;
  int32_t lineNumber_;
  int32_t depth_;
  int32_t sourceLength_ = 0;
  bool listed_ = false;
  SourceFile *file_;
  const Token *endComment_ = nullptr;
  // Null; the one line of the history; or, with the low bit set, the
  // address of the side record this line owns (which then holds the
  // whole history).
  LineBuffer *side_ = nullptr;
};

// Destroys every LineBuffer (end of run).
void clearLines();
// The number of lines created so far (all of them live until clearLines).
size_t createdLineCount();

// Splits a token stream into lines.
class LineBuilder {
public:
  LineBuilder(TokenStream &stream, SourceFile *file, int32_t depth)
      : stream_(stream), file_(file), depth_(depth) {}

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
  LineBuffer *startLine();
  void finishLine(LineBuffer *line, std::vector<LineBuffer *> &lines);

  TokenStream &stream_;
  SourceFile *file_;
  int32_t depth_;
  int32_t fixedLineNumber_ = 0;
  int32_t inheritedLength_ = 0;
  bool numberFromStream_ = true;
  bool computeLengths_ = true;
  bool terminateLastLine_ = false;
  TokenVector scratch_;
};

class TextEdit;

// An observer of a Text: told about every replacement while registered.
// A listener unregisters itself when destroyed; copies are not registered.
class TextListener {
public:
  TextListener() = default;
  TextListener(const TextListener &) {}
  TextListener &operator=(const TextListener &) { return *this; }
  virtual ~TextListener();

  virtual void update(const TextEdit &edit) = 0;
  virtual bool isValid() const = 0;

  // The Text this listener is registered with, or null.
  Text *registeredText() const { return registeredText_; }

private:
  friend class Text;
  Text *registeredText_ = nullptr;
};

// A token position: line index and token index within the line.
class Position : public TextListener {
public:
  Position() = default;
  Position(int32_t line, int32_t column) : line(line), column(column) {}
  Position(const Position &other)
      : TextListener(), line(other.line), column(other.column), valid(other.valid) {}
  Position &operator=(const Position &other) {
    line = other.line;
    column = other.column;
    valid = other.valid;
    return *this;
  }

  void update(const TextEdit &edit) override;
  bool isValid() const override { return valid; }
  bool equals(const Position &other) const { return line == other.line && column == other.column; }
  bool greaterThan(const Position &other) const {
    return line > other.line || (line == other.line && column > other.column);
  }
  void invalidate() {
    line = -1;
    column = -1;
    valid = false;
  }

  friend bool operator==(const Position &a, const Position &b) { return a.equals(b); }
  friend bool operator<(const Position &a, const Position &b) { return b.greaterThan(a); }
  friend bool operator>(const Position &a, const Position &b) { return a.greaterThan(b); }
  friend bool operator<=(const Position &a, const Position &b) { return !a.greaterThan(b); }
  friend bool operator>=(const Position &a, const Position &b) { return !b.greaterThan(a); }

  int32_t line = -1;
  int32_t column = -1;
  bool valid = true;
};

// Two positions; `end` is exclusive.
class Range : public TextListener {
public:
  Range() = default;
  Range(int32_t startLine, int32_t startColumn, int32_t endLine, int32_t endColumn)
      : start(startLine, startColumn), end(endLine, endColumn) {}
  Range(const Position &start, const Position &end) : start(start), end(end) {}
  Range(const Range &other) : TextListener(), start(other.start), end(other.end) {}
  Range &operator=(const Range &other) {
    start = other.start;
    end = other.end;
    return *this;
  }

  // A range that only one of its ends lies strictly inside the edited range
  // overlaps it partially: an internal error.
  void update(const TextEdit &edit) override;
  bool isValid() const override { return start.valid && end.valid; }
  // The position is valid and lies strictly between start and end.
  bool containsStrictly(const Position &position) const;

  Position start;
  Position end;
};

// One replacement: the old range and the range the replacement occupies
// afterwards. Both start at the same position (internal error otherwise).
class TextEdit {
public:
  TextEdit(const Range &oldRange, const Range &newRange);
  const Range &oldRange() const { return oldRange_; }
  const Range &newRange() const { return newRange_; }

private:
  Range oldRange_;
  Range newRange_;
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

  // Edits: each ends with one notify().
  void replace(const Range &range, std::vector<LineBuffer *> newLines, bool keepComment);
  void replaceWithTokens(const Range &range, const TokenVector &tokens, bool keepComment);
  void blankLine(int32_t index);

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

  int32_t level_;
  LineStore lines_;
  std::vector<TextListener *> listeners_;
  SourceFile *mainFile_ = nullptr;
};

// A moving cursor over a range of a Text that follows the Text's edits: a
// replacement at the cursor is read next, one before it is skipped, and a
// cursor inside a replaced range ends the reading.
class TextReference : public TokenStream {
public:
  // Over the whole text: (0, 0) to (line count, 0).
  explicit TextReference(Text &text);
  TextReference(Text &text, const Range &range);
  TextReference(const TextReference &) = delete;
  TextReference &operator=(const TextReference &) = delete;
  ~TextReference() override;

  void reset() override;
  const Token *next() override;
  // Moves the cursor back one token (a null token is ignored); the token
  // itself is not checked.
  void unget(const Token *token) override;

  Text &text() const { return text_; }
  const Range &range() const { return range_; }
  const Position &cursor() const { return cursor_; }
  void cursorPosition(Position &out) const { out = cursor_; }
  // The line of the cursor, null past the end.
  LineBuffer *currentLine() const { return text_.lineAt(cursor_.line); }
  // The cursor moved back by one token; internal error at the range start.
  void previousPosition(Position &out) const;

private:
  Text &text_;
  Range range_;
  Position cursor_;
};

// Releases the line and source-file registries (end of run).
void clearTextRegistries();

} // namespace kolma
