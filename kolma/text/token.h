// Tokens: the interned (text, kind) pairs that everything kolma reads is
// cut into, the character classes of the lexical rules, and the conversions
// between number text and values.
//
// A token is nothing but its exact source text and its kind. One Token
// object exists per distinct text for the whole run, so tokens compare by
// pointer. Each token also has a number (its TokenId), by which lines hold
// their tokens in half the room of pointers. The interning table is a hash
// table keyed by the text; it owns the tokens until clearTokens().
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/characters.h"
#include "base/codes.h"
#include "base/number.h"

namespace kolma {

enum class TokenKind : int32_t {
#define KOLMA_TOKEN_KIND(name, number, spelling) name = number,
#include "text/token_kinds.def"
#undef KOLMA_TOKEN_KIND
};

static_assert(static_cast<int32_t>(TokenKind::Number) == 2);
static_assert(static_cast<int32_t>(TokenKind::Minus) == 5);
static_assert(static_cast<int32_t>(TokenKind::Question) == 27);
static_assert(static_cast<int32_t>(TokenKind::At) == 36);
static_assert(static_cast<int32_t>(TokenKind::Blank) == 37);
static_assert(static_cast<int32_t>(TokenKind::Newline) == 38);
static_assert(static_cast<int32_t>(TokenKind::SemicolonComment) == 39);
static_assert(static_cast<int32_t>(TokenKind::Other) == 41);

// The fixed spelling of an operator or punctuation kind; empty for the
// kinds whose text varies.
std::string_view tokenKindSpelling(TokenKind kind);

// The number of an interned token: 1, 2, ... in the order of interning; 0
// stands for no token. The interning table gives the numbers, and
// tokenOf() turns one back into its token.
using TokenId = uint32_t;

class Token {
public:
  Token(std::string text, TokenKind kind) : text_(std::move(text)), kind_(kind) {}
  Token(const Token &) = delete;
  Token &operator=(const Token &) = delete;

  const std::string &text() const { return text_; }
  TokenKind kind() const { return kind_; }
  bool is(TokenKind kind) const { return kind_ == kind; }
  size_t length() const { return text_.size(); }
  // The number given by the interning table (0 for a token made otherwise).
  TokenId id() const { return id_; }

private:
  friend class TokenTable;
  std::string text_;
  TokenKind kind_;
  TokenId id_ = 0; // fills the padding after the kind
};

using TokenVector = std::vector<const Token *>;

namespace token_ids {
// The interned tokens by number, entry 0 null; the interning table points
// this at its own array, which every decoding reads without a call.
inline constexpr const Token *kNone[1] = {nullptr};
inline const Token *const *table = kNone;
} // namespace token_ids

// The token of a number the interning table gave (null for 0).
inline const Token *tokenOf(TokenId id) { return token_ids::table[id]; }

// A fast hash of a short text (token texts, symbol names); the same text
// always gives the same value, within a run and across runs.
uint64_t hashText(std::string_view text);

// The interning table: an open-addressing hash table over the token texts.
// Lookups are by the text only and allocate nothing; a new text allocates
// its Token once. The order of the table is never observable.
class TokenTable {
public:
  TokenTable();
  TokenTable(const TokenTable &) = delete;
  TokenTable &operator=(const TokenTable &) = delete;
  ~TokenTable();

  // The token for the text, created with the kind when the text is new.
  // A text already interned with another kind is an internal error (the
  // text is first written to standard output).
  const Token *intern(std::string_view text, TokenKind kind);
  // The token for the text, or null when it was never interned.
  const Token *find(std::string_view text) const;
  size_t size() const { return tokens_.size(); }
  void clear();

private:
  // The low half of the text's hash and the token's number (0: empty), in
  // 8 bytes: the table has twice as many slots as tokens.
  struct Slot {
    uint32_t hash = 0;
    TokenId id = 0;
  };
  size_t findSlot(std::string_view text, uint32_t hash) const;
  void grow();
  void releaseSlots();

  std::deque<Token> tokens_;
  // The tokens by number (entry 0 null), what tokenOf() reads.
  std::vector<const Token *> byId_;
  // A power of two of slots, zero-filled memory from the system: the table
  // is touched all over, so it is mapped in at once rather than page by page.
  Slot *slots_ = nullptr;
  size_t slotCount_ = 0;
  // The token found last for each of a few hash values (see intern()): a
  // quarter as many slots as the table, at most kRecentSlots, in the same
  // mapping after the table's slots. It grows with the table (and starts
  // again empty), so a short run neither zeroes nor touches a large cache.
  static constexpr size_t kRecentSlots = 4096;
  static size_t recentSlotCount(size_t slotCount);
  Slot *recent_ = nullptr;
  size_t recentMask_ = 0;
  // One-character texts (blanks, operators, the newline) skip the hashing.
  const Token *singles_[256] = {};
};

TokenTable &tokenTable();

const Token *intern(std::string_view text, TokenKind kind);
// The three shared tokens, interned on first use and cached: "\n" (kind
// 38), " " (kind 37) and "?" (kind 27).
const Token *newlineToken();
const Token *blankToken();
const Token *questionToken();
// Destroys every token and forgets the cached shared tokens (end of run).
void clearTokens();

// The number token (kind 2) for a value: octal with a leading "0",
// hexadecimal with "0x" and lowercase digits, decimal plain. A value whose
// upper 32 bits are negative is written as the signed 32-bit value of its
// lower half, any other as the unsigned 32-bit value of its lower half.
// Another base is an internal error.
const Token *numberToken(int64_t value, int32_t base);

// The tokens' texts one after another.
std::string textOfTokens(const TokenVector &tokens);
// Drops one blank token from each end (a blank run is one token as the
// scanners cut it).
void trimOneBlank(TokenVector &tokens);
// Drops every blank token at either end (an expansion may leave several).
void trimAllBlanks(TokenVector &tokens);
// Drops every blank and comment token at both ends.
void trimBlanksAndComments(TokenVector &tokens);

} // namespace kolma
