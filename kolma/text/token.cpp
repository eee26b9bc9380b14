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

// A fast hash of a short text: eight bytes at a time, multiplied and
// folded.
static uint32_t hashText(std::string_view text) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  uint64_t hash = text.size() * kMultiplier;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  uint64_t tail = 0;
  if (i < text.size())
    std::memcpy(&tail, text.data() + i, text.size() - i);
  hash = (hash ^ tail) * kMultiplier;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

size_t TokenTable::findSlot(std::string_view text, uint32_t hash) const {
  const size_t mask = slotCount_ - 1;
  for (size_t index = hash & mask;; index = (index + 1) & mask) {
    const Slot &slot = slots_[index];
    if (slot.id == 0 || (slot.hash == hash && byId_[slot.id]->text() == text))
      return index;
  }
}

TokenTable::TokenTable() : byId_(1, nullptr) {}

TokenTable::~TokenTable() {
  releaseSlots();
  if (token_ids::table == byId_.data())
    token_ids::table = token_ids::kNone;
}

void TokenTable::releaseSlots() {
  platform::releaseZeroedTable(slots_, slotCount_ * sizeof(Slot));
  slots_ = nullptr;
  slotCount_ = 0;
}

void TokenTable::grow() {
  const size_t count = slotCount_ == 0 ? 1024 : slotCount_ * 2;
  auto *slots = static_cast<Slot *>(platform::allocateZeroedTable(count * sizeof(Slot)));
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
}

const Token *TokenTable::intern(std::string_view text, TokenKind kind) {
  const Token **single =
      text.size() == 1 ? &singles_[static_cast<unsigned char>(text[0])] : nullptr;
  if (single != nullptr && *single != nullptr && (*single)->kind() == kind)
    return *single;
  if (slotCount_ == 0)
    grow();
  const uint32_t hash = hashText(text);
  // Most texts are the same few mnemonics, registers and blanks over and
  // over: the small table of texts found last stays in the cache, while a
  // probe of the large table mostly misses it.
  Slot &recent = recent_[hash & (kRecentSlots - 1)];
  const Token *found = recent.id != 0 && recent.hash == hash && byId_[recent.id]->text() == text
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
  return byId_[slots_[findSlot(text, hashText(text))].id];
}

void TokenTable::clear() {
  std::fill(std::begin(singles_), std::end(singles_), nullptr);
  releaseSlots();
  std::fill(std::begin(recent_), std::end(recent_), Slot{});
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

const Token *numberToken(int64_t value, int32_t base) {
  const auto low = static_cast<uint32_t>(static_cast<uint64_t>(value));
  char buffer[32];
  switch (base) {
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

} // namespace kolma
