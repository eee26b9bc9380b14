// Lines: made by a factory that enters them in the line arena
// (line_arena.h); everything else holds plain pointers. A one-line history
// is a pointer in the line, and longer histories, overrides, notes and
// origin live in a side record that few lines get.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/platform.h"
#include "text/line.h"
#include "text/line_arena.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "line";

const std::vector<std::string> kNoNotes;

} // namespace

LineBuffer *LineBuffer::create(SourceFile *file, int32_t depth, int32_t lineNumber) {
  return lineRegistry().create(file, depth, lineNumber);
}

void clearLines() {
  lineRegistry().clear();
  tokenArena().clear();
}

bool LineBuffer::recycle(LineBuffer *line) {
  if (line->copied_ || line->hasExtras() || line->lineNumber_ <= 0)
    return false;
  if (line->ownsRun_)
    tokenArena().recycle(const_cast<TokenId *>(line->tokens_), line->size_);
  line->tokens_ = nullptr;
  line->size_ = 0;
  line->ownsRun_ = false;
  line->side_ = nullptr;
  line->copied_ = true; // a second recycle() of the same line does nothing
  lineRegistry().recycle(line);
  return true;
}

void LineBuffer::releaseExtras() { delete extrasOrNull(); }

LineBuffer::Extras &LineBuffer::extras() {
  if (Extras *data = extrasOrNull())
    return *data;
  auto data = std::make_unique<Extras>();
  if (LineBuffer *origin = taggedOrigin())
    data->origin = origin;
  else if (side_ != nullptr)
    data->history.push_back(side_);
  side_ = reinterpret_cast<LineBuffer *>(reinterpret_cast<uintptr_t>(data.release()) + kSideExtras);
  return *extrasOrNull();
}

void LineBuffer::setEndComment(const Token *token) {
  if (token == nullptr)
    return;
  if (!token->is(TokenKind::SemicolonComment))
    raiseInternal(kModule, 2);
  endComment_ = token->id();
}

LineList LineBuffer::history() const {
  if (const Extras *data = extrasOrNull())
    return {data->history.data(), data->history.size()};
  return side_ != nullptr && sideTag() == 0 ? LineList(&side_, 1) : LineList();
}

// The line at the bottom of the first-history chain: where history goes.
static LineBuffer *historyAnchor(LineBuffer *line) {
  while (!line->history().empty())
    line = line->history().front();
  return line;
}

void LineBuffer::assignHistory(std::vector<LineBuffer *> lines) {
  if (Extras *data = extrasOrNull()) {
    data->history = std::move(lines);
  } else if (taggedOrigin() != nullptr) {
    if (!lines.empty())
      extras().history = std::move(lines);
  } else if (lines.size() <= 1) {
    side_ = lines.empty() ? nullptr : lines.front();
  } else {
    side_ = nullptr;
    extras().history = std::move(lines);
  }
}

void LineBuffer::addHistory(LineBuffer *line) {
  // The anchor's history is empty, so the new line is its whole history.
  historyAnchor(this)->setHistoryLine(line);
}

void LineBuffer::setHistory(std::vector<LineBuffer *> lines) {
  historyAnchor(this)->assignHistory(std::move(lines));
}

void LineBuffer::setHistoryLine(LineBuffer *line) {
  LineBuffer *anchor = historyAnchor(this);
  if (Extras *data = anchor->extrasOrNull())
    data->history.assign(1, line);
  else if (anchor->taggedOrigin() != nullptr)
    anchor->extras().history.assign(1, line);
  else
    anchor->side_ = line;
}

bool LineBuffer::hasOverride() const {
  LineOverride unused;
  return lineOverrideData(unused);
}

LineOverride LineBuffer::overrideData() const {
  LineOverride result;
  lineOverrideData(result);
  return result;
}

bool LineBuffer::lineOverrideData(LineOverride &result) const {
  if (const Extras *data = extrasOrNull(); data != nullptr && data->hasOverride) {
    result = data->override;
    return true;
  }
  const SourceFile *source = file();
  return loadOrdinal_ != 0 && source != nullptr && source->overrideFor(loadOrdinal(), result);
}

void LineBuffer::setOverride(int32_t lineNumber, std::string_view fileName) {
  Extras &data = extras();
  data.hasOverride = true;
  data.override.lineNumber = lineNumber;
  data.override.fileName = internOverrideName(fileName);
}

const std::vector<std::string> &LineBuffer::notes() const {
  const Extras *data = extrasOrNull();
  return data != nullptr ? data->notes : kNoNotes;
}

void LineBuffer::addNote(std::string note) { extras().notes.push_back(std::move(note)); }

LineBuffer *LineBuffer::origin() const {
  const Extras *data = extrasOrNull();
  return data != nullptr ? data->origin : taggedOrigin();
}

void LineBuffer::setTokens(TokenPiece tokens) { setTokens({}, tokens, {}); }

void LineBuffer::setTokens(TokenPiece prefix, TokenPiece middle, TokenPiece suffix) {
  const size_t count = prefix.size() + middle.size() + suffix.size();
  if (count > UINT32_MAX)
    raiseInternal(kModule, 5);
  TokenId *run = count > 0 ? tokenArena().allocate(count) : nullptr;
  if (run != nullptr)
    suffix.copyTo(middle.copyTo(prefix.copyTo(run)));
  tokens_ = run;
  size_ = static_cast<uint32_t>(count);
  ownsRun_ = true;
}

void LineBuffer::rewriteTokens(size_t first, size_t last, TokenPiece middle) {
  if (first > last || last > size_)
    raiseInternal(kModule, 6);
  const Tokens old = tokens();
  if (!ownsRun_ || middle.size() > last - first)
    return setTokens(old.first(first), middle, old.subspan(last));
  // The suffix moves towards the front (or stays), then the middle goes
  // into the room before it.
  auto *run = const_cast<TokenId *>(tokens_);
  std::copy(run + last, run + size_, run + first + middle.size());
  middle.copyTo(run + first);
  size_ = static_cast<uint32_t>(size_ - (last - first) + middle.size());
}

int32_t LineBuffer::tokenLength() const { return lengthWithoutNewlines(tokens()); }

int32_t LineBuffer::length() const {
  uint64_t total = static_cast<uint64_t>(tokenLength());
  if (const Token *comment = endComment())
    total += comment->length();
  return static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX));
}

// Copies a token text of `size` bytes to `out` and returns the end of what
// it wrote. Token texts are mostly a few bytes: those are moved in at most
// two overlapping fixed-size pieces, without a call.
static char *copyText(const char *text, size_t size, char *out) {
  if (size == 1) { // blanks, line ends, commas and the like: most tokens
    *out = *text;
    return out + 1;
  }
  if (size >= 8) {
    if (size > 16)
      return static_cast<char *>(std::memcpy(out, text, size)) + size;
    std::memcpy(out, text, 8);
    std::memcpy(out + size - 8, text + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(out, text, 4);
    std::memcpy(out + size - 4, text + size - 4, 4);
  } else if (size >= 2) {
    std::memcpy(out, text, 2);
    std::memcpy(out + size - 2, text + size - 2, 2);
  }
  return out + size;
}

// The writer's one step per line: the text is sized once and the token
// texts copied into it, not appended one by one.
void LineBuffer::appendText(std::string &out) const {
  const Token *comment = endComment();
  // Locals: the bytes written could alias the members for all the compiler
  // knows.
  const TokenId *const ids = tokens_;
  const size_t count = size_;
  size_t total = comment != nullptr ? comment->length() : 0;
  for (size_t i = 0; i < count; ++i)
    total += tokenOf(ids[i])->length();
  const size_t start = out.size();
  out.resize(start + total);
  char *at = out.data() + start;
  for (size_t i = 0; i < count; ++i) {
    const std::string &text = tokenOf(ids[i])->text();
    at = copyText(text.data(), text.size(), at);
  }
  if (comment == nullptr)
    return;
  // The comment goes before the final line feed.
  if (at == out.data() + start || at[-1] != '\n')
    raiseInternal(kModule, 3);
  const std::string &text = comment->text();
  *std::copy(text.begin(), text.end(), at - 1) = '\n';
}

std::string LineBuffer::text() const {
  std::string out;
  appendText(out);
  return out;
}

std::string LineBuffer::lineText() const {
  std::string out = text();
  if (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

std::string LineBuffer::sourceText() const { return lineNumber_ > 0 ? text() : std::string(); }

// The number right-aligned in 5 places; for an included file "*" and the
// level left-aligned in 2 places; 2 spaces (5 for the main source); then
// one ">" per expansion step and a space. Written without a formatting
// call: the list writes one prefix for every line and every history line.
void LineBuffer::appendListingPrefix(std::string &out) const {
  char digits[16];
  auto decimal = [&digits](int32_t value) {
    const bool negative = value < 0;
    uint32_t rest = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    size_t at = sizeof digits;
    do {
      digits[--at] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (negative)
      digits[--at] = '-';
    return std::string_view(digits + at, sizeof digits - at);
  };
  const std::string_view number = decimal(lineNumber_);
  if (number.size() < 5)
    out.append(5 - number.size(), ' ');
  out += number;
  const SourceFile *source = file();
  const int32_t level = source != nullptr ? source->level() : 0;
  if (level == 0) {
    out.append(5, ' ');
  } else {
    out += '*';
    const std::string_view levelText = decimal(level);
    out += levelText;
    if (levelText.size() < 2)
      out.append(2 - levelText.size(), ' ');
    out.append(2, ' ');
  }
  if (depth_ > 0) {
    out.append(static_cast<size_t>(depth_), '>');
    out += ' ';
  }
}

std::string LineBuffer::listingPrefix() const {
  std::string prefix;
  appendListingPrefix(prefix);
  return prefix;
}

std::string LineBuffer::listingText() const {
  std::string out;
  appendListingPrefix(out);
  appendText(out);
  return out;
}

void LineBuffer::appendFullListing(std::string &out) const {
  for (const LineBuffer *line : history())
    line->appendFullListing(out);
  appendListingPrefix(out);
  appendText(out);
  for (const std::string &note : notes())
    out += note;
}

std::string LineBuffer::fullListing() const {
  std::string out;
  appendFullListing(out);
  return out;
}

LineBuffer *LineBuffer::clone() const { return clone(lineNumber_, sourceLength_); }

LineBuffer *LineBuffer::clone(int32_t lineNumber, int32_t sourceLength) const {
  LineBuffer *copy = create(file(), depth_ + 1, lineNumber);
  // The run is shared: neither line may rewrite it in place any more.
  copy->tokens_ = tokens_;
  copy->size_ = size_;
  const_cast<LineBuffer *>(this)->ownsRun_ = false;
  const_cast<LineBuffer *>(this)->copied_ = true;
  copy->endComment_ = endComment_;
  copy->sourceLength_ = sourceLength;
  auto *original = const_cast<LineBuffer *>(this);
  if (LineOverride given; lineOverrideData(given)) {
    Extras &data = copy->extras(); // the name is interned already
    data.hasOverride = true;
    data.override = given;
    data.origin = original;
  } else {
    copy->side_ =
        reinterpret_cast<LineBuffer *>(reinterpret_cast<uintptr_t>(original) + kSideOrigin);
  }
  return copy;
}

std::string LineBuffer::displayFileName() const {
  const SourceFile *source = file();
  return source != nullptr ? source->displayName() : std::string();
}

bool LineBuffer::lineOverride(std::string &fileName, int32_t &number) const {
  LineOverride given;
  if (!lineOverrideData(given))
    return false;
  fileName = given.fileName;
  number = given.lineNumber;
  return true;
}

} // namespace kolma
