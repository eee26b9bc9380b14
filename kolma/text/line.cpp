// Source files, lines and the splitting of token streams into lines.
//
// Lines and source files are made by factories that enter them in global
// registries; everything else holds plain pointers. Lines are kept small
// because a source may hold hundreds of thousands of them: the registry
// stores them in large blocks (no allocation per line), a line's tokens are
// an exactly sized run in a token arena beside it (no allocation per line
// either, and released in blocks), a one-line history is a pointer in the
// line, and longer histories, overrides, notes and origin live in a side
// record that few lines get. Tokens set again leave their old run in the
// arena: lines are set once when made and seldom after, so what is left
// behind stays proportional to the work done.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/platform.h"
#include "text/line.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "line";

std::vector<std::unique_ptr<SourceFile>> &sourceFileRegistry() {
  static std::vector<std::unique_ptr<SourceFile>> files;
  return files;
}

// The files by number (entry 0 null), what sourceFileOf() reads.
std::vector<SourceFile *> &sourceFileNumbers() {
  static std::vector<SourceFile *> files(1, nullptr);
  return files;
}

// An arena block, given back to the system when dropped; its deleter knows
// its size.
struct ArenaBlockRelease {
  size_t bytes = platform::kArenaBlockBytes;
  void operator()(void *block) const { platform::releaseArenaBlock(block, bytes); }
};
using ArenaBlock = std::unique_ptr<void, ArenaBlockRelease>;

// The next block of an arena that holds `blocks` blocks already, of at least
// `minimum` bytes: the first is small and each next one twice as large, up to
// the largest size, so that a short run maps in only what it uses.
ArenaBlock newArenaBlock(size_t blocks, size_t minimum = 0) {
  size_t bytes = platform::kArenaFirstBlockBytes;
  while (bytes < platform::kArenaBlockBytes && (blocks > 0 || bytes < minimum)) {
    bytes *= 2;
    if (blocks > 0)
      --blocks;
  }
  return ArenaBlock(platform::allocateArenaBlock(bytes), ArenaBlockRelease{bytes});
}

// Every line of the run, constructed in place in blocks of lines and
// destroyed together at the end.
class LineArena {
public:
  LineArena() = default;
  LineArena(const LineArena &) = delete;
  LineArena &operator=(const LineArena &) = delete;
  ~LineArena() { clear(); }

  LineBuffer *create(SourceFile *file, int32_t depth, int32_t lineNumber) {
    if (!free_.empty()) {
      LineBuffer *slot = free_.back();
      free_.pop_back();
      slot->~LineBuffer();
      return new (slot) LineBuffer(file, depth, lineNumber);
    }
    if (blocks_.empty() || used_ == blockLines(blocks_.size() - 1)) {
      blocks_.push_back(newArenaBlock(blocks_.size()));
      used_ = 0;
    }
    LineBuffer *line = new (slot(blocks_.size() - 1, used_)) LineBuffer(file, depth, lineNumber);
    ++used_;
    return line;
  }

  // Keeps the slot of a line nothing refers to any more for the next
  // create(). The line stays constructed until then, so clear() destroys
  // every slot alike.
  // Only so many are kept: where lines are read and written but few are
  // made (a source without calls), the list would grow with the input.
  void recycle(LineBuffer *line) {
    if (free_.size() < kMaxFreeLines)
      free_.push_back(line);
  }

  // Takes back the line made last, when nothing refers to it yet.
  void releaseLast(LineBuffer *line) {
    if (used_ == 0 || line != last())
      return;
    line->~LineBuffer();
    --used_;
  }

  void clear() {
    for (size_t block = 0; block < blocks_.size(); ++block) {
      const size_t lines = block + 1 == blocks_.size() ? used_ : blockLines(block);
      for (size_t i = 0; i < lines; ++i)
        std::launder(reinterpret_cast<LineBuffer *>(slot(block, i)))->~LineBuffer();
    }
    blocks_.clear();
    free_.clear();
    used_ = 0;
  }

private:
  static_assert(platform::kArenaFirstBlockBytes % alignof(LineBuffer) == 0);
  static_assert(platform::kArenaFirstBlockBytes / sizeof(LineBuffer) > 0);

  size_t blockLines(size_t block) const {
    return blocks_[block].get_deleter().bytes / sizeof(LineBuffer);
  }

  void *slot(size_t block, size_t index) const {
    return static_cast<unsigned char *>(blocks_[block].get()) + index * sizeof(LineBuffer);
  }
  LineBuffer *last() {
    return std::launder(reinterpret_cast<LineBuffer *>(slot(blocks_.size() - 1, used_ - 1)));
  }

  static constexpr size_t kMaxFreeLines = size_t{1} << 16;

  std::vector<ArenaBlock> blocks_;
  std::vector<LineBuffer *> free_;
  size_t used_ = 0;
};

// The registries are constant-initialized globals rather than function
// statics: every line made and every token run set goes through them, and
// a function static costs a call and a guard check each time.
constinit LineArena lineArena;

LineArena &lineRegistry() { return lineArena; }

// Under AddressSanitizer every run is an allocation of its own, so that
// reading past the end of a run is caught as with any heap array.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSeparateRuns = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSeparateRuns = true;
#else
constexpr bool kSeparateRuns = false;
#endif
#else
constexpr bool kSeparateRuns = false;
#endif

// The token runs of the lines: bump allocation in blocks; a run too large
// for a block's remainder to be worth keeping gets a block of its own.
class TokenArena {
public:
  // The longest run kept for reuse when its line is recycled: lines of
  // assembly code are short.
  static constexpr size_t kMaxRecycledRun = 64;
  static constexpr size_t kMaxFreeRuns = size_t{1} << 12;

  TokenId *allocate(size_t count) {
    if (count <= kMaxRecycledRun && !freeRuns_[count].empty()) {
      TokenId *run = freeRuns_[count].back();
      freeRuns_[count].pop_back();
      return run;
    }
    if (kSeparateRuns || count > kBlockTokens / 8) {
      large_.emplace_back(new TokenId[count]);
      return large_.back().get();
    }
    if (blocks_.empty() || blockTokens_ - used_ < count) {
      blocks_.push_back(newArenaBlock(blocks_.size(), count * sizeof(TokenId)));
      blockTokens_ = blocks_.back().get_deleter().bytes / sizeof(TokenId);
      used_ = 0;
    }
    TokenId *run = static_cast<TokenId *>(blocks_.back().get()) + used_;
    used_ += count;
    return run;
  }

  // Keeps a run of at least `count` slots, which nothing reads any more,
  // for a later allocate(count), up to kMaxFreeRuns of each length. Runs of
  // their own (long ones, and all of them under AddressSanitizer) are not
  // kept.
  void recycle(TokenId *run, size_t count) {
    if (kSeparateRuns || count == 0 || count > kMaxRecycledRun ||
        freeRuns_[count].size() >= kMaxFreeRuns)
      return;
    freeRuns_[count].push_back(run);
  }

  void clear() {
    blocks_.clear();
    large_.clear();
    for (auto &runs : freeRuns_)
      runs.clear();
    used_ = 0;
    blockTokens_ = 0;
  }

private:
  static constexpr size_t kBlockTokens = platform::kArenaBlockBytes / sizeof(TokenId);
  static_assert(kMaxRecycledRun <= kBlockTokens / 8, "recycled runs are block runs");

  std::vector<TokenId *> freeRuns_[kMaxRecycledRun + 1];
  std::vector<ArenaBlock> blocks_;
  std::vector<std::unique_ptr<TokenId[]>> large_;
  size_t used_ = 0;        // slots taken in the last block
  size_t blockTokens_ = 0; // slots in the last block
};

constinit TokenArena tokenRuns;

TokenArena &tokenArena() { return tokenRuns; }

const std::vector<std::string> kNoNotes;

std::unordered_set<std::string> &overrideNames() {
  static std::unordered_set<std::string> names;
  return names;
}

} // namespace

SourceFile *SourceFile::create(std::string name, int32_t level) {
  auto &files = sourceFileRegistry();
  files.push_back(std::make_unique<SourceFile>(std::move(name), level));
  SourceFile *file = files.back().get();
  auto &numbers = sourceFileNumbers();
  if (numbers.size() > UINT32_MAX)
    raiseInternal(kModule, 7);
  file->number_ = static_cast<uint32_t>(numbers.size());
  numbers.push_back(file);
  source_files::table = numbers.data();
  return file;
}

void clearSourceFiles() {
  sourceFileRegistry().clear();
  sourceFileNumbers().assign(1, nullptr);
  source_files::table = sourceFileNumbers().data();
  overrideNames().clear();
}

std::string_view internOverrideName(std::string_view name) {
  return *overrideNames().emplace(name).first;
}

void SourceFile::numberLoadedLines(const std::vector<LineBuffer *> &lines) {
  for (LineBuffer *line : lines)
    line->setLoadOrdinal(nextOrdinal_++);
}

void SourceFile::addOverride(int32_t fromOrdinal, int32_t firstNumber, std::string_view name) {
  while (!overrides_.empty() && overrides_.back().fromOrdinal >= fromOrdinal)
    overrides_.pop_back();
  overrides_.push_back(OverrideMark{fromOrdinal, firstNumber, internOverrideName(name)});
}

bool SourceFile::overrideFor(int32_t ordinal, LineOverride &result) const {
  auto after = std::upper_bound(
      overrides_.begin(), overrides_.end(), ordinal,
      [](int32_t wanted, const OverrideMark &mark) { return wanted < mark.fromOrdinal; });
  if (ordinal <= 0 || after == overrides_.begin())
    return false;
  const OverrideMark &mark = *(after - 1);
  result.lineNumber = mark.firstNumber + (ordinal - mark.fromOrdinal);
  result.fileName = mark.name;
  return true;
}

void SourceFile::addChild(SourceFile *child) {
  if (child->level_ != level_ + 1)
    raiseInternal(kModule, 1);
  child->ancestors_ = ancestors_;
  child->ancestors_.push_back(this);
  children_.push_back(child);
}

bool SourceFile::commonAncestor(const SourceFile &other, int32_t &index) const {
  const size_t shared = std::min(ancestors_.size(), other.ancestors_.size());
  size_t matched = 0;
  while (matched < shared && ancestors_[matched] == other.ancestors_[matched])
    ++matched;
  if (matched == 0)
    return false;
  index = static_cast<int32_t>(matched - 1);
  return true;
}

void SourceFile::appendListing(LineBuffer *line) {
  while (line->origin() != nullptr)
    line = line->origin();
  if (line->listed())
    return;
  listed_.push_back(line);
  line->setListed();
}

std::string SourceFile::listing() const {
  std::string text;
  for (const LineBuffer *line : listed_)
    text += line->listingText();
  return text;
}

void SourceFile::appendListingOfAll(const std::vector<LineBuffer *> &lines) {
  for (LineBuffer *line : lines)
    appendListing(line);
}

// Lines are many: one interface pointer, the run, the side record and six
// 4-byte fields.
static_assert(sizeof(void *) != 8 || sizeof(LineBuffer) == 48);
static_assert(kLineLengthLimit < (1 << 17) - 1, "a source length fits its field");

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

// Gives back the line created last when it turned out not to be needed.
static void releaseLastLine(LineBuffer *line) { lineRegistry().releaseLast(line); }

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
