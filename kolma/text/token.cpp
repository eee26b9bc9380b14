#include "text/token.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <type_traits>

#include "base/error.h"
#include "base/platform.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "token";

// The shared tokens, cached once interned; forgotten by clearTokens().
const Token *cachedNewline = nullptr;
const Token *cachedBlank = nullptr;
const Token *cachedQuestion = nullptr;

} // namespace

std::string_view tokenKindSpelling(TokenKind kind) {
  switch (kind) {
#define KOLMA_TOKEN_KIND(name, number, spelling)                                                   \
  case TokenKind::name:                                                                            \
    return spelling;
#include "text/token_kinds.def"
#undef KOLMA_TOKEN_KIND
  }
  return {};
}

// Loads of 4 and 8 bytes from any address; the compiler makes them plain
// moves.
static uint64_t load64(const char *bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

static uint64_t load32(const char *bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

// Up to 8 bytes as one word. Texts of one length map one to one to words
// (the two loads of 4 overlap where the text is shorter than 8), so words
// of texts of the same length are equal only when the texts are.
static uint64_t shortWord(const char *bytes, size_t size) {
  if (size >= 4)
    return load32(bytes) | (load32(bytes + size - 4) << 32);
  if (size == 0)
    return 0;
  const auto byte = [&](size_t i) {
    return static_cast<uint64_t>(static_cast<unsigned char>(bytes[i]));
  };
  return byte(0) | (byte(size / 2) << 8) | (byte(size - 1) << 16);
}

// Token texts are mostly a few bytes long: up to 16 are compared by
// overlapping word loads, without a call.
static bool sameText(std::string_view a, std::string_view b) {
  const size_t size = a.size();
  if (size != b.size())
    return false;
  if (size <= 8)
    return shortWord(a.data(), size) == shortWord(b.data(), size);
  if (size <= 16)
    return load64(a.data()) == load64(b.data()) &&
           load64(a.data() + size - 8) == load64(b.data() + size - 8);
  return std::memcmp(a.data(), b.data(), size) == 0;
}

// Eight bytes at a time (the last eight overlapping the ones before),
// multiplied and folded.
uint64_t hashText(std::string_view text) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  const size_t size = text.size();
  uint64_t hash = size * kMultiplier;
  if (size <= 8) {
    hash = (hash ^ shortWord(text.data(), size)) * kMultiplier;
  } else {
    size_t i = 0;
    for (; i + 8 < size; i += 8) {
      hash = (hash ^ load64(text.data() + i)) * kMultiplier;
      hash ^= hash >> 29;
    }
    hash = (hash ^ load64(text.data() + size - 8)) * kMultiplier;
  }
  // A multiplication carries a byte's change only towards the high bits,
  // while the tables index by the low ones: names that differ only in
  // their last bytes ("CFG_K_12", "CFG_K_13") would share their low bits.
  // The shifts and multiplications below bring every bit down.
  hash ^= hash >> 30;
  hash *= 0xBF58476D1CE4E5B9ULL;
  hash ^= hash >> 27;
  hash *= 0x94D049BB133111EBULL;
  return hash ^ (hash >> 31);
}

size_t TokenTable::findSlot(std::string_view text, uint32_t hash) const {
  const size_t mask = slotCount_ - 1;
  for (size_t index = hash & mask;; index = (index + 1) & mask) {
    const Slot &slot = slots_[index];
    if (slot.id == 0 || (slot.hash == hash && sameText(byId_[slot.id]->text(), text)))
      return index;
  }
}

TokenTable::TokenTable() : byId_(1, nullptr) {}

TokenTable::~TokenTable() {
  releaseSlots();
  if (token_ids::table == byId_.data())
    token_ids::table = token_ids::kNone;
}

// The slots and the recent cache behind them share one mapping.
size_t TokenTable::recentSlotCount(size_t slotCount) {
  return std::min(slotCount / 4, kRecentSlots);
}

void TokenTable::releaseSlots() {
  platform::releaseZeroedTable(slots_, (slotCount_ + recentSlotCount(slotCount_)) * sizeof(Slot));
  slots_ = nullptr;
  slotCount_ = 0;
  recent_ = nullptr;
  recentMask_ = 0;
}

void TokenTable::grow() {
  const size_t count = slotCount_ == 0 ? 1024 : slotCount_ * 2;
  const size_t recentCount = recentSlotCount(count);
  auto *slots =
      static_cast<Slot *>(platform::allocateZeroedTable((count + recentCount) * sizeof(Slot)));
  static_assert(std::is_trivially_copyable_v<Slot>, "zero bytes are an empty slot");
  const size_t mask = count - 1;
  for (size_t old = 0; old < slotCount_; ++old) {
    const Slot &slot = slots_[old];
    if (slot.id == 0)
      continue;
    size_t index = slot.hash & mask;
    while (slots[index].id != 0)
      index = (index + 1) & mask;
    slots[index] = slot;
  }
  releaseSlots();
  slots_ = slots;
  slotCount_ = count;
  recent_ = slots + count;
  recentMask_ = recentCount - 1;
}

const Token *TokenTable::intern(std::string_view text, TokenKind kind) {
  const Token **single =
      text.size() == 1 ? &singles_[static_cast<unsigned char>(text[0])] : nullptr;
  if (single != nullptr && *single != nullptr && (*single)->kind() == kind)
    return *single;
  if (slotCount_ == 0)
    grow();
  const auto hash = static_cast<uint32_t>(hashText(text));
  // Most texts are the same few mnemonics, registers and blanks over and
  // over: the small table of texts found last stays in the cache, while a
  // probe of the large table mostly misses it.
  Slot &recent = recent_[hash & recentMask_];
  const Token *found =
      recent.id != 0 && recent.hash == hash && sameText(byId_[recent.id]->text(), text)
          ? byId_[recent.id]
          : nullptr;
  size_t index = 0;
  if (found == nullptr) {
    index = findSlot(text, hash);
    found = byId_[slots_[index].id];
  }
  if (found != nullptr) {
    if (found->kind() != kind) {
      std::cout << text << "\n";
      raiseInternal(kModule, 1);
    }
    recent = Slot{hash, found->id()};
    return found;
  }
  // Keep the table at most half full so that probes stay short.
  if ((tokens_.size() + 1) * 2 > slotCount_) {
    grow();
    index = findSlot(text, hash);
  }
  if (byId_.size() > UINT32_MAX)
    raiseInternal(kModule, 3);
  Token &token = tokens_.emplace_back(std::string(text), kind);
  token.id_ = static_cast<TokenId>(byId_.size());
  byId_.push_back(&token);
  token_ids::table = byId_.data();
  slots_[index] = Slot{hash, token.id_};
  if (single != nullptr)
    *single = &token;
  return &token;
}

const Token *TokenTable::find(std::string_view text) const {
  if (slotCount_ == 0)
    return nullptr;
  return byId_[slots_[findSlot(text, static_cast<uint32_t>(hashText(text)))].id];
}

void TokenTable::clear() {
  std::fill(std::begin(singles_), std::end(singles_), nullptr);
  releaseSlots();
  tokens_.clear();
  byId_.assign(1, nullptr);
  token_ids::table = byId_.data();
}

TokenTable &tokenTable() {
  static TokenTable table;
  return table;
}

const Token *intern(std::string_view text, TokenKind kind) {
  return tokenTable().intern(text, kind);
}

const Token *newlineToken() {
  if (cachedNewline == nullptr)
    cachedNewline = intern("\n", TokenKind::Newline);
  return cachedNewline;
}

const Token *blankToken() {
  if (cachedBlank == nullptr)
    cachedBlank = intern(" ", TokenKind::Blank);
  return cachedBlank;
}

const Token *questionToken() {
  if (cachedQuestion == nullptr)
    cachedQuestion = intern("?", TokenKind::Question);
  return cachedQuestion;
}

void clearTokens() {
  tokenTable().clear();
  cachedNewline = nullptr;
  cachedBlank = nullptr;
  cachedQuestion = nullptr;
}

// Only the low 32 bits are written, so 4294967301 gives "5". The sign of the full value picks the
// decimal form: -1 gives "-1", but 4294967295 keeps its digits. In hexadecimal both give
// "0xffffffff".
const Token *numberToken(int64_t value, int32_t base) {
  const auto low = static_cast<uint32_t>(static_cast<uint64_t>(value));
  char buffer[32];
  switch (base) {
  // The # flag adds the prefix only where it is needed: 8 becomes "010", while zero is a plain "0"
  // here and in hexadecimal.
  case BaseOctal:
    std::snprintf(buffer, sizeof buffer, "%#o", low);
    break;
  case BaseDecimal: {
    // The common case, written without the formatted-output machinery.
    const auto result =
        value < 0 ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<int32_t>(low))
                  : std::to_chars(buffer, buffer + sizeof buffer, low);
    return intern(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)),
                  TokenKind::Number);
  }
  case BaseHexadecimal:
    std::snprintf(buffer, sizeof buffer, "%#x", low);
    break;
  default:
    raiseInternal(kModule, 2);
  }
  return intern(buffer, TokenKind::Number);
}

std::string textOfTokens(const TokenVector &tokens) {
  size_t length = 0;
  for (const Token *token : tokens)
    length += token->length();
  std::string text;
  text.reserve(length);
  for (const Token *token : tokens)
    text += token->text();
  return text;
}

void trimOneBlank(TokenVector &tokens) {
  if (!tokens.empty() && tokens.back()->is(TokenKind::Blank))
    tokens.pop_back();
  if (!tokens.empty() && tokens.front()->is(TokenKind::Blank))
    tokens.erase(tokens.begin());
}

// Drops every token at either end for which `drop` holds.
template <typename Drop> static void trimEnds(TokenVector &tokens, Drop drop) {
  const auto last = std::find_if_not(tokens.rbegin(), tokens.rend(), drop);
  tokens.erase(last.base(), tokens.end());
  tokens.erase(tokens.begin(), std::find_if_not(tokens.begin(), tokens.end(), drop));
}

void trimBlanksAndComments(TokenVector &tokens) {
  trimEnds(tokens, [](const Token *token) {
    return token->is(TokenKind::Blank) || token->is(TokenKind::Comment);
  });
}

void trimAllBlanks(TokenVector &tokens) {
  trimEnds(tokens, [](const Token *token) { return token->is(TokenKind::Blank); });
}

} // namespace kolma
