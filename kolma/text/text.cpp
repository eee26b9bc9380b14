// The text store: navigation over token positions and the edits that every
// inclusion, expansion and blanked directive line goes through.
//
// replace() cuts a range of token positions out of the text and puts new
// lines in its place. The tokens of the first cut line before the range and
// of the last cut line after it are moved onto the first and last new line,
// the cut lines become the history of the first new line (the list file
// shows them), and one TextEdit tells every listener where the range went:
//
//   line 4: "  FOO(1) ; c\n", range (4, 1)..(4, 5) replaced by "a\nb"
//   -> line 4: "  a\n", line 5: "b ; c\n"... with keepComment the comment
//      moves to line 4 instead; old (4, 5) is new (5, 1).
//
// The lines live in a gap buffer (LineStore) that follows the editing point,
// so an edit costs time proportional to its own size.
#include "text/text.h"

#include <algorithm>

#include "base/error.h"

namespace kolma {

namespace {
constexpr std::string_view kModule = "text";
}

Text::~Text() {
  for (TextListener *listener : listeners_)
    listener->registeredText_ = nullptr;
}

void Text::load(TokenStream &stream, SourceFile *file) {
  ++version_;
  std::vector<LineBuffer *> lines;
  LineBuilder builder(stream, file, level_);
  builder.terminateLastLine();
  builder.build(lines);
  if (file != nullptr)
    file->numberLoadedLines(lines);
  lines_.adopt(std::move(lines));
}

void Text::loadPrologue(TokenStream &stream, SourceFile *file) {
  ++version_;
  std::vector<LineBuffer *> lines;
  LineBuilder builder(stream, file, level_);
  builder.useFixedLineNumber(0);
  builder.build(lines);
  if (file != nullptr)
    file->numberLoadedLines(lines);
  lines_.adopt(std::move(lines));
}

const Token *Text::tokenAt(const Position &position) const {
  if (!position.valid)
    return nullptr;
  const LineBuffer *line = lineAt(position.line);
  if (line == nullptr || position.column < 0)
    return nullptr;
  return line->at(static_cast<size_t>(position.column));
}

void Text::advance(Position &position) const {
  if (!position.valid)
    return;
  const LineBuffer *line = lineAt(position.line);
  if (line == nullptr || position.column < 0)
    return;
  const auto size = static_cast<int32_t>(line->size());
  if (position.column >= size)
    return;
  if (position.column == size - 1) {
    ++position.line;
    position.column = 0;
  } else {
    ++position.column;
  }
}

void Text::retreat(Position &position) const {
  if (!position.valid || position.line > lineCount())
    return;
  if (position.column > 0) {
    --position.column;
    return;
  }
  // The last token of the previous line; a line left without any token by
  // an edit holds nothing to step back onto.
  for (int32_t line = position.line - 1; line >= 0; --line) {
    const auto size = static_cast<int32_t>(lineAt(line)->size());
    if (size > 0) {
      position.line = line;
      position.column = size - 1;
      return;
    }
  }
}

void Text::collect(const Range &range, TokenVector &tokens) const {
  const Position &start = range.start;
  const Position &end = range.end;
  // Appends the tokens [from, to) of a line; a column range beyond the line
  // is a broken invariant.
  auto take = [&](int32_t index, int32_t from, int32_t to) {
    const LineBuffer *line = lineAt(index);
    const int32_t size = line != nullptr ? static_cast<int32_t>(line->size()) : 0;
    if (line == nullptr || from < 0 || from > to || to > size)
      raiseInternal(kModule, 1);
    tokens.insert(tokens.end(), line->tokens().begin() + from, line->tokens().begin() + to);
  };
  if (!range.isValid() || start.line > end.line)
    raiseInternal(kModule, 2);
  if (start.line == end.line) {
    take(start.line, start.column, end.column);
    return;
  }
  const LineBuffer *first = lineAt(start.line);
  take(start.line, start.column, first != nullptr ? static_cast<int32_t>(first->size()) : 0);
  for (int32_t index = start.line + 1; index < end.line; ++index) {
    const LineBuffer *line = lineAt(index);
    take(index, 0, line != nullptr ? static_cast<int32_t>(line->size()) : 0);
  }
  if (end.column > 0)
    take(end.line, 0, end.column);
}

void Text::copyLines(int32_t first, int32_t last, std::vector<LineBuffer *> &lines) const {
  if (last < first || first < 0 || last > lineCount())
    raiseInternal(kModule, 3);
  for (int32_t index = first; index < last; ++index)
    lines.push_back(lineAt(index));
}

void Text::eraseLines(int32_t first, int32_t last) {
  ++version_;
  if (last < first || first < 0 || last >= lineCount())
    raiseInternal(kModule, 4);
  lines_.splice(static_cast<size_t>(first), static_cast<size_t>(last - first + 1), nullptr, 0);
}

void Text::insertLines(int32_t index, const std::vector<LineBuffer *> &lines) {
  ++version_;
  if (index < 0 || index > lineCount())
    raiseInternal(kModule, 5);
  lines_.splice(static_cast<size_t>(index), 0, lines.data(), lines.size());
}

void Text::appendLines(const std::vector<LineBuffer *> &lines) {
  ++version_;
  lines_.append(lines.data(), lines.size());
}

void Text::appendTo(std::vector<LineBuffer *> &lines) const {
  // Callers append the lines of many texts to one vector: an exact reserve
  // each time would copy the whole vector on every call.
  const size_t needed = lines.size() + lines_.size();
  if (needed > lines.capacity())
    lines.reserve(std::max(needed, 2 * lines.capacity()));
  lines_.appendTo(lines);
}

void Text::truncateAt(const Position &position) {
  ++version_;
  if (!position.valid || position.line < 0)
    raiseInternal(kModule, 6);
  lines_.truncate(static_cast<size_t>(position.line));
}

void Text::resize(int32_t count, LineBuffer *filler) {
  ++version_;
  if (count < 0)
    raiseInternal(kModule, 7);
  if (count <= lineCount()) {
    lines_.truncate(static_cast<size_t>(count));
    return;
  }
  std::vector<LineBuffer *> fill(static_cast<size_t>(count - lineCount()), filler);
  appendLines(fill);
}

// The lines after a #line directive are the lines of its file not read by
// the pass yet, in the order they were loaded: one record on the file
// numbers them all, so a run of directives costs no more than its lines. A
// line not loaded from a file (made by a test, say) is set line by line.
void Text::setOverride(int32_t fromLine, const std::string &file, int32_t firstNumber) {
  const int32_t first = std::max(fromLine, 0);
  const LineBuffer *line = lineAt(first);
  if (line == nullptr)
    return;
  if (line->loadOrdinal() > 0 && line->file() != nullptr) {
    line->file()->addOverride(line->loadOrdinal(), firstNumber, file);
    return;
  }
  int32_t number = firstNumber;
  for (int32_t index = first; index < lineCount(); ++index)
    lineAt(index)->setOverride(number++, file);
}

void Text::replace(const Range &range, std::vector<LineBuffer *> newLines, bool keepComment) {
  replaceRange(range, newLines.data(), newLines.size(), nullptr, keepComment);
}

// The line's tokens (or `inner` in their place) with `prefix` before them
// and `suffix` after them.
static void surround(LineBuffer &line, TokenPiece prefix, const TokenVector *inner,
                     TokenPiece suffix) {
  if (prefix.empty() && suffix.empty() && inner == nullptr)
    return;
  line.setTokens(prefix, inner != nullptr ? TokenPiece(*inner) : TokenPiece(line.tokens()), suffix);
}

void Text::replaceRange(const Range &range, LineBuffer *const *newLines, size_t newCount,
                        const TokenVector *inner, bool keepComment) {
  const Position start = range.start;
  Position last = range.end;
  retreat(last);
  if (!range.isValid() || start.line < 0 || start.line >= lineCount() || last.line >= lineCount() ||
      last < start)
    raiseInternal(kModule, 8);
  LineBuffer *firstOld = lineAt(start.line);
  LineBuffer *lastOld = lineAt(last.line);
  if (start.column < 0 || start.column >= static_cast<int32_t>(firstOld->size()) ||
      last.column < 0 || last.column >= static_cast<int32_t>(lastOld->size()))
    raiseInternal(kModule, 9);

  const auto oldCount = static_cast<size_t>(last.line - start.line + 1);
  // A line with a #line override is replaced by a new line all the same:
  // the new one is numbered by its file, as it always was.
  if (!keepHistory_ && oldCount == 1 && newCount == 0 && !firstOld->hasOverride())
    return rewriteLine(range, inner, keepComment);
  LineBuffer *empty = nullptr;
  if (newCount == 0) {
    empty = LineBuffer::create(lastOld->file(), lastOld->depth() + 1, lastOld->lineNumber());
    empty->setSourceLength(lastOld->sourceLength());
    newLines = &empty;
    newCount = 1;
  }
  LineBuffer *firstNew = newLines[0];
  LineBuffer *lastNew = newLines[newCount - 1];
  const LineBuffer::Tokens prefix = firstOld->tokens().first(static_cast<size_t>(start.column));
  const LineBuffer::Tokens suffix = lastOld->tokens().subspan(static_cast<size_t>(last.column) + 1);
  const size_t suffixSize = suffix.size();
  if (firstNew == lastNew) {
    surround(*firstNew, prefix, inner, suffix);
  } else {
    surround(*firstNew, prefix, nullptr, {});
    surround(*lastNew, {}, nullptr, suffix);
  }

  const auto lastNewLine = start.line + static_cast<int32_t>(newCount) - 1;
  Range newRange(start, Position(lastNewLine + 1, 0));
  if (suffixSize > 0)
    newRange.end = Position(lastNewLine, static_cast<int32_t>(lastNew->size() - suffixSize));
  if (keepComment)
    firstNew->setEndComment(lastOld->endComment());
  if (!keepHistory_) {
    // The replaced lines are dropped.
  } else if (oldCount == 1) {
    firstNew->setHistoryLine(firstOld);
  } else {
    std::vector<LineBuffer *> oldLines;
    copyLines(start.line, last.line + 1, oldLines);
    firstNew->setHistory(std::move(oldLines));
  }

  lines_.splice(static_cast<size_t>(start.line), oldCount, newLines, newCount);
  notify(TextEdit(Range(range.start, range.end), newRange));
}

void Text::rewriteLine(const Range &range, const TokenVector *inner, bool keepComment) {
  Position last = range.end;
  retreat(last);
  LineBuffer *line = lineAt(range.start.line);
  const auto first = static_cast<size_t>(range.start.column);
  const auto end = static_cast<size_t>(last.column) + 1;
  const size_t suffixSize = line->size() - end;
  line->rewriteTokens(first, end, inner != nullptr ? TokenPiece(*inner) : TokenPiece());
  if (!keepComment)
    line->clearEndComment();
  Range newRange(range.start, Position(range.start.line + 1, 0));
  if (suffixSize > 0)
    newRange.end = Position(range.start.line, static_cast<int32_t>(line->size() - suffixSize));
  notify(TextEdit(Range(range.start, range.end), newRange));
}

// True when the tokens make one line as they stand: no line end, and no
// comment for the line builder to turn into a blank or an end comment.
static bool formsOneLine(const TokenVector &tokens) {
  return std::none_of(tokens.begin(), tokens.end(), [](const Token *token) {
    return token->is(TokenKind::Newline) || token->is(TokenKind::Comment) ||
           token->is(TokenKind::SemicolonComment);
  });
}

void Text::replaceWithTokens(const Range &range, const TokenVector &tokens, bool keepComment) {
  Position last = range.end;
  retreat(last);
  const LineBuffer *line = range.isValid() ? lineAt(last.line) : nullptr;
  if (line == nullptr)
    raiseInternal(kModule, 10);
  // The usual expansion within a line: the new line (made as for an empty
  // replacement, with the same number, depth and length a line builder
  // gives it) receives the tokens with the kept parts around them at once.
  if (formsOneLine(tokens))
    return replaceRange(range, nullptr, 0, &tokens, keepComment);
  LineBuilder builder(tokens, line->file(), line->depth() + 1);
  builder.useFixedLineNumber(line->lineNumber());
  builder.inheritLength(line->sourceLength());
  std::vector<LineBuffer *> lines;
  builder.build(lines);
  replace(range, std::move(lines), keepComment);
}

LineSink::~LineSink() = default;

void Text::handOverFront(int32_t count, LineSink &sink) {
  if (count < 0 || count > lineCount())
    raiseInternal(kModule, 12);
  if (count == 0)
    return;
  std::vector<LineBuffer *> lines;
  copyLines(0, count, lines);
  for (const LineBuffer *line : lines)
    sink.takeLine(*line);
  lines_.splice(0, static_cast<size_t>(count), nullptr, 0);
  notify(TextEdit(Range(0, 0, count, 0), Range(0, 0, 0, 0)));
  for (LineBuffer *line : lines)
    LineBuffer::recycle(line);
}

void Text::blankLine(int32_t index) {
  LineBuffer *old = lineAt(index);
  if (old == nullptr)
    return;
  const Token *const newline[] = {newlineToken()};
  const int32_t lastColumn = std::max(static_cast<int32_t>(old->size()) - 1, 0);
  if (!keepHistory_ && !old->hasOverride()) {
    old->rewriteTokens(0, old->size(), newline);
    old->clearEndComment();
    notify(TextEdit(Range(index, 0, index, lastColumn), Range(index, 0, index, 0)));
    return;
  }
  LineBuffer *blank = LineBuffer::create(old->file(), old->depth() + 1, old->lineNumber());
  blank->setSourceLength(old->sourceLength());
  blank->setTokens(newline);
  blank->setHistoryLine(old);
  lines_.set(static_cast<size_t>(index), blank);
  notify(TextEdit(Range(index, 0, index, lastColumn), Range(index, 0, index, 0)));
}

void Text::addListener(TextListener *listener) {
  if (listener->registeredText_ == this)
    return;
  if (listener->registeredText_ != nullptr)
    listener->registeredText_->removeListener(listener);
  listener->registeredText_ = this;
  listeners_.push_back(listener);
}

void Text::removeListener(TextListener *listener) {
  // Listeners come and go in nested order, so the one to remove is
  // usually near the back.
  TextListener **found = listeners_.end();
  while (found != listeners_.begin() && *(found - 1) != listener)
    --found;
  if (found == listeners_.begin())
    return;
  listeners_.erase(found - 1);
  listener->registeredText_ = nullptr;
}

void Text::notify(const TextEdit &edit) {
  ++version_;
  for (TextListener *listener : listeners_)
    listener->update(edit);
  // A listener that no longer designates anything is dropped for good.
  auto invalid = [](TextListener *listener) {
    if (listener->isValid())
      return false;
    listener->registeredText_ = nullptr;
    return true;
  };
  listeners_.eraseFrom(std::remove_if(listeners_.begin(), listeners_.end(), invalid));
}

void ListenerList::grow() {
  auto block = std::make_unique<TextListener *[]>(2 * capacity_);
  std::copy(data_, data_ + size_, block.get());
  block_ = std::move(block);
  data_ = block_.get();
  capacity_ *= 2;
}

TextReference::TextReference(Text &text) : TextReference(text, Range(0, 0, text.lineCount(), 0)) {}

TextReference::TextReference(Text &text, const Range &range)
    : text_(text), range_(range), cursor_(range.start) {
  text_.addListener(&range_);
  text_.addListener(&cursor_);
}

TextReference::~TextReference() {
  text_.removeListener(&cursor_);
  text_.removeListener(&range_);
}

void TextReference::reset() {
  cursor_ = range_.start;
  // A cursor dropped after an edit invalidated it follows edits again.
  text_.addListener(&cursor_);
}

const Token *TextReference::nextOnAnotherLine() {
  // tokenAt() and advance() in one, with the line looked up once.
  while (cursor_ < range_.end) {
    const LineBuffer *line = cursor_.valid ? text_.lineAt(cursor_.line) : nullptr;
    if (line == nullptr)
      return nullptr;
    const auto size = static_cast<int32_t>(line->size());
    if (cursor_.column >= 0 && cursor_.column < size) {
      rememberLine(*line);
      return takeToken(line->tokens().data(), size);
    }
    // A line that an edit left without any token is stepped over rather
    // than taken for the end of the text.
    if (size != 0 || cursor_.column != 0)
      return nullptr;
    cursor_ = Position(cursor_.line + 1, 0);
  }
  return nullptr;
}

void TextReference::rememberLine(const LineBuffer &line) {
  lineIndex_ = cursor_.line;
  lineVersion_ = text_.version();
  lineTokens_ = line.tokens().data();
  lineSize_ = static_cast<int32_t>(line.size());
  // The columns before the range's end.
  if (cursor_.line < range_.end.line)
    lineLimit_ = lineSize_;
  else if (cursor_.line == range_.end.line)
    lineLimit_ = std::min(lineSize_, range_.end.column);
  else
    lineLimit_ = 0;
}

void TextReference::passLine() {
  const LineBuffer *line = cursor_.valid ? text_.lineAt(cursor_.line) : nullptr;
  const Position nextLine(cursor_.line + 1, 0);
  if (line != nullptr && cursor_.column >= 0 &&
      static_cast<size_t>(cursor_.column) < line->size() &&
      line->tokens().back()->is(TokenKind::Newline) && nextLine <= range_.end) {
    cursor_ = nextLine;
    return;
  }
  skipLine();
}

void TextReference::unget(const Token *token) {
  if (token == nullptr || cursor_ == range_.start)
    return;
  text_.retreat(cursor_);
}

void TextReference::previousPosition(Position &out) const {
  if (cursor_ == range_.start)
    raiseInternal(kModule, 11);
  out = cursor_;
  text_.retreat(out);
}

void clearTextRegistries() {
  clearLines();
  clearSourceFiles();
}

} // namespace kolma
