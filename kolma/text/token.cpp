#include "text/token.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/error.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "token";

// The shared tokens, cached once interned; forgotten by clearTokens().
const Token *cachedNewline = nullptr;
const Token *cachedBlank = nullptr;
const Token *cachedQuestion = nullptr;

// Value of c as a digit of `base`, or -1.
int digitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < base ? value : -1;
}

bool outside32Bits(int64_t value) { return value < -2147483648LL || value > 4294967295LL; }

// Accumulates the digits in `base`; false at the first character that is
// not a digit of the base. The flag is checked after every digit.
bool accumulate(std::string_view digits, int base, uint64_t &value, bool *overflow) {
  for (char c : digits) {
    int digit = digitValue(c, base);
    if (digit < 0)
      return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (overflow != nullptr && outside32Bits(static_cast<int64_t>(value)))
      *overflow = true;
  }
  return true;
}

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
static uint64_t hashText(std::string_view text) {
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
  return hash ^ (hash >> 32);
}

size_t TokenTable::findSlot(std::string_view text, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t index = hash & mask;; index = (index + 1) & mask) {
    const Slot &slot = slots_[index];
    if (slot.token == nullptr || (slot.hash == hash && slot.token->text() == text))
      return index;
  }
}

void TokenTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot &slot : old) {
    if (slot.token == nullptr)
      continue;
    size_t index = slot.hash & mask;
    while (slots_[index].token != nullptr)
      index = (index + 1) & mask;
    slots_[index] = slot;
  }
}

const Token *TokenTable::intern(std::string_view text, TokenKind kind) {
  const Token **single =
      text.size() == 1 ? &singles_[static_cast<unsigned char>(text[0])] : nullptr;
  if (single != nullptr && *single != nullptr && (*single)->kind() == kind)
    return *single;
  if (slots_.empty())
    grow();
  const uint64_t hash = hashText(text);
  size_t index = findSlot(text, hash);
  if (const Token *found = slots_[index].token) {
    if (found->kind() != kind) {
      std::cout << text << "\n";
      raiseInternal(kModule, 1);
    }
    return found;
  }
  // Keep the table at most half full so that probes stay short.
  if ((tokens_.size() + 1) * 2 > slots_.size()) {
    grow();
    index = findSlot(text, hash);
  }
  const Token &token = tokens_.emplace_back(std::string(text), kind);
  slots_[index] = Slot{hash, &token};
  if (single != nullptr)
    *single = &token;
  return &token;
}

const Token *TokenTable::find(std::string_view text) const {
  if (slots_.empty())
    return nullptr;
  return slots_[findSlot(text, hashText(text))].token;
}

void TokenTable::clear() {
  std::fill(std::begin(singles_), std::end(singles_), nullptr);
  slots_.clear();
  tokens_.clear();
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
  case kNumberBaseOctal:
    std::snprintf(buffer, sizeof buffer, "%#o", low);
    break;
  case kNumberBaseDecimal:
    if (value < 0)
      std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(low));
    else
      std::snprintf(buffer, sizeof buffer, "%u", low);
    break;
  case kNumberBaseHexadecimal:
    std::snprintf(buffer, sizeof buffer, "%#x", low);
    break;
  default:
    raiseInternal(kModule, 2);
  }
  return intern(buffer, TokenKind::Number);
}

int64_t parseNumber(std::string_view text, bool *overflow) {
  if (text.empty())
    raiseError(MessageId::Error241);
  const bool negative = text.front() == '-';
  if (isSign(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  if (text.empty())
    raiseError(MessageId::Error241);

  uint64_t value = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (text.size() == 2 || !accumulate(text.substr(2), 16, value, overflow))
      raiseError(MessageId::Error241);
  } else if (text.size() >= 2 && text[0] == '0' &&
             (text[1] == 'y' || text[1] == 'Y' || text[1] == 'b' || text[1] == 'B')) {
    if (text.size() == 2 || !accumulate(text.substr(2), 2, value, overflow))
      raiseError(MessageId::Error241);
  } else if (text[0] == '0') {
    if (!accumulate(text.substr(1), 8, value, overflow)) {
      // An octal prefix on a decimal number: the digits are read again as
      // decimal ("09" is nine).
      value = 0;
      if (!accumulate(text.substr(1), 10, value, overflow))
        raiseError(MessageId::Error241);
      if (overflow != nullptr)
        reportMessage(makeWarning(MessageId::Warning541));
    }
  } else if (!accumulate(text, 10, value, overflow)) {
    raiseError(MessageId::Error241);
  }

  int64_t result = static_cast<int64_t>(value);
  if (negative)
    result = static_cast<int64_t>(0 - value);
  if (overflow != nullptr && outside32Bits(result))
    *overflow = true;
  return result;
}

bool isOtherChar(int c) {
  if (c < 0 || isIdentifierStart(c) || isDigitChar(c) || isBlank(c) || c == '\n')
    return false;
  switch (c) {
  case '!':
  case '"':
  case '#':
  case '%':
  case '&':
  case '\'':
  case '(':
  case ')':
  case '*':
  case '+':
  case '-':
  case '.':
  case '/':
  case ':':
  case ';':
  case '<':
  case '=':
  case '>':
  case '?':
  case '@':
  case '^':
  case '~':
  case '|':
    return false;
  default:
    return true;
  }
}

void toUpperString(std::string &text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
}

void toLowerString(std::string &text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
}

} // namespace kolma
