// The scanners: character input (files with their CR LF pairs folded, or
// in-memory strings) cut into tokens by the lexical rules.
//
// Characters are read one at a time through readChar(), which removes line
// continuations (a backslash directly followed by a line feed) before any
// rule sees them and counts physical lines as it goes; with Shift-JIS a lead
// byte and the byte after it travel as one character, so a second byte equal
// to a quote, a backslash or a line feed never ends a string or a comment.
// Each rule reads one character too far at most and gives it back with
// unreadChar(). The token text grows in one reused buffer and is interned
// when the token ends, so scanning allocates only for texts never seen.
//
//   ab\<LF>c "x\"y" ;z   ->  identifier "abc" (lines 1 and 2), blank,
//                            string "\"x\\\"y\"", blank, comment ";z"
//
// Most tokens need none of that: an identifier, a run of blanks, a number,
// a line feed, an operator of one or two characters or a dot that lies
// whole in the bytes at hand, with no backslash in it or right after it, is
// cut and interned straight from the input's block (scanAtHand) with the
// same result as the character rules give (both ways read one table of
// one-character kinds and one of pair rules). Everything else, and any
// token that reaches the end of the block, goes the character way.
#include "text/token_stream.h"

#include <array>
#include <cstring>

#include "base/error.h"
#include "text/line.h"

namespace kolma {

namespace {
constexpr std::string_view kModule = "scanner";

// The kind of each character that is a whole token by itself whatever
// follows it; Unused for the others. '/' and ';' are left out: a
// TextScanner reads comments from them.
constexpr std::array<TokenKind, 128> kSingleCharKinds = [] {
  std::array<TokenKind, 128> kinds{};
  kinds.fill(TokenKind::Unused);
  kinds['$'] = TokenKind::Dollar;
  kinds['%'] = TokenKind::Percent;
  kinds['('] = TokenKind::LeftParen;
  kinds[')'] = TokenKind::RightParen;
  kinds['*'] = TokenKind::Star;
  kinds['+'] = TokenKind::Plus;
  kinds[','] = TokenKind::Comma;
  kinds['-'] = TokenKind::Minus;
  kinds[':'] = TokenKind::Colon;
  kinds['?'] = TokenKind::Question;
  kinds['@'] = TokenKind::At;
  kinds['^'] = TokenKind::Caret;
  kinds['{'] = TokenKind::LeftBrace;
  kinds['}'] = TokenKind::RightBrace;
  kinds['~'] = TokenKind::Tilde;
  return kinds;
}();

TokenKind singleCharKind(int c) {
  return c >= 0 && c < 128 ? kSingleCharKinds[static_cast<size_t>(c)] : TokenKind::Unused;
}

// The operators that are one character or, with the right one after them,
// two: "!" "!=", "#" "##", "&" "&&", "|" "||", "=" "==" (a lone "=" is no
// operator of the language), "<" "<<" "<=", ">" ">>" ">=".
struct PairRule {
  TokenKind single;
  int second;
  TokenKind pair;
  int otherSecond = -2; // no character (readChar gives -1 at the end)
  TokenKind otherPair = TokenKind::Unused;
};

const PairRule *pairRule(int c) {
  static constexpr PairRule kExclamation{TokenKind::Exclamation, '=', TokenKind::NotEqual};
  static constexpr PairRule kHash{TokenKind::Hash, '#', TokenKind::DoubleHash};
  static constexpr PairRule kAmpersand{TokenKind::Ampersand, '&', TokenKind::LogicalAnd};
  static constexpr PairRule kBar{TokenKind::Bar, '|', TokenKind::LogicalOr};
  static constexpr PairRule kEquals{TokenKind::Other, '=', TokenKind::Equal};
  static constexpr PairRule kLess{TokenKind::Less, '<', TokenKind::ShiftLeft, '=',
                                  TokenKind::LessEqual};
  static constexpr PairRule kGreater{TokenKind::Greater, '>', TokenKind::ShiftRight, '=',
                                     TokenKind::GreaterEqual};
  switch (c) {
  case '!':
    return &kExclamation;
  case '#':
    return &kHash;
  case '&':
    return &kAmpersand;
  case '|':
    return &kBar;
  case '=':
    return &kEquals;
  case '<':
    return &kLess;
  case '>':
    return &kGreater;
  default:
    return nullptr;
  }
}

// The token a pair rule gives when `after` follows its first character.
TokenKind pairKind(const PairRule &rule, int after, size_t &length) {
  length = 2;
  if (after == rule.second)
    return rule.pair;
  if (after == rule.otherSecond)
    return rule.otherPair;
  length = 1;
  return rule.single;
}

constexpr bool isIdentifierChar(int c) { return isIdentifierStart(c) || isDigitChar(c); }

// isIdentifierChar() for every byte, looked up once per byte in the runs
// taken at hand.
constexpr std::array<bool, 256> kIdentifierBytes = [] {
  std::array<bool, 256> bytes{};
  for (int c = 0; c < 256; ++c)
    bytes[static_cast<size_t>(c)] = isIdentifierChar(c);
  return bytes;
}();

bool isIdentifierByte(unsigned char c) { return kIdentifierBytes[c]; }

// The characters of a number that need no look at what follows (x, X, e
// and E do).
bool isPlainNumberChar(int c) {
  return isDigitChar(c) || c == '_' || c == '.' ||
         (isLetterChar(c) && c != 'x' && c != 'X' && c != 'e' && c != 'E');
}

// The length of the number at the start of `bytes` by scanNumber()'s rules,
// or 0 when they would need a byte beyond `bytes` or a backslash.
size_t numberLength(std::string_view bytes) {
  bool hexadecimal = false;
  size_t i = 0;
  for (;;) {
    while (i < bytes.size() && isPlainNumberChar(static_cast<unsigned char>(bytes[i])))
      ++i;
    if (i == bytes.size())
      return 0;
    const int c = static_cast<unsigned char>(bytes[i]);
    if (c == 'x' || c == 'X') {
      hexadecimal = true;
      ++i;
    } else if (c == 'e' || c == 'E') {
      if (i + 1 == bytes.size() || bytes[i + 1] == '\\')
        return 0;
      const int after = static_cast<unsigned char>(bytes[i + 1]);
      if (isSign(after) && hexadecimal)
        return i + 1;
      i += isSign(after) ? 2 : 1;
    } else {
      return c == '\\' ? 0 : i;
    }
  }
}

// The length of the run at the start of `bytes` whose bytes `accept`
// takes, or 0 when the run reaches the end of `bytes` or a backslash
// follows it (a line continuation might extend it).
template <typename Accept> size_t runLength(std::string_view bytes, Accept accept) {
  size_t i = 1;
  while (i < bytes.size() && accept(static_cast<unsigned char>(bytes[i])))
    ++i;
  return i == bytes.size() || bytes[i] == '\\' ? 0 : i;
}

} // namespace

CharSource::~CharSource() = default;

int CharSource::refillAndGet() {
  if (!refill())
    return -1;
  return static_cast<unsigned char>(*current_++);
}

StringSource::StringSource(std::string text) : text_(std::move(text)) { rewind(); }

bool StringSource::rewind() {
  current_ = text_.data();
  end_ = text_.data() + text_.size();
  return true;
}

bool FileSource::open(const std::string &path) {
  close();
  file_.open(path, std::ios::in | std::ios::binary);
  return file_.is_open();
}

void FileSource::close() {
  if (file_.is_open())
    file_.close();
  current_ = end_ = nullptr;
  carriageReturnHeld_ = false;
  started_ = false;
}

// Nothing read yet: already at the start, no seek. A pipe cannot seek, and
// it is read once from its start.
bool FileSource::rewind() {
  current_ = end_ = nullptr;
  carriageReturnHeld_ = false;
  if (!file_.is_open())
    return false;
  if (!started_)
    return true;
  file_.clear();
  file_.seekg(0);
  return !file_.fail();
}

bool FileSource::refill() {
  if (!file_.is_open())
    return false;
  if (!block_)
    block_ = std::make_unique_for_overwrite<char[]>(kBlockSize + 1);
  started_ = true;
  char *block = block_.get();
  for (;;) {
    size_t size = 0;
    if (carriageReturnHeld_) {
      block[size++] = '\r';
      carriageReturnHeld_ = false;
    }
    file_.read(block + size, static_cast<std::streamsize>(kBlockSize));
    const auto got = static_cast<size_t>(file_.gcount());
    size += got;
    if (size == 0)
      return false;
    // Fold each CR LF pair into its LF; the bytes before the first CR stay
    // where they are.
    const void *firstReturn = std::memchr(block, '\r', size);
    size_t out = firstReturn != nullptr
                     ? static_cast<size_t>(static_cast<const char *>(firstReturn) - block)
                     : size;
    for (size_t i = out; i < size; ++i)
      if (block[i] != '\r' || i + 1 == size || block[i + 1] != '\n')
        block[out++] = block[i];
    // A CR that ends the block may pair with the first byte of the next one.
    if (got > 0 && block[out - 1] == '\r' && block[size - 1] == '\r') {
      carriageReturnHeld_ = true;
      --out;
    }
    if (out == 0)
      continue;
    current_ = block;
    end_ = block + out;
    return true;
  }
}

TokenScanner::TokenScanner(CharSource &input, int32_t charset)
    : input_(input), table_(tokenTable()), charset_(charset) {}

void TokenScanner::reset() {
  pushedBack_.clear();
  text_.clear();
  pendingSize_ = 0;
  lastCharSize_ = 0;
  input_.rewind();
  lines_ = 0;
  atLineStart_ = true;
}

const Token *TokenScanner::next() {
  if (!pushedBack_.empty()) {
    const Token *token = pushedBack_.back();
    pushedBack_.pop_back();
    return token;
  }
  return scan();
}

// Every run of plain bytes taken at once ends here (at the latest when the
// input's block is used up), so this check holds a token's text within one
// block of the line-length limit: a line of gigabytes without a line end is
// refused while it is read.
int TokenScanner::readCharSlow() {
  // A line end given back leaves the text shorter than its recorded start.
  if (text_.size() > lineStartInText_)
    checkLineLength(text_.size() - lineStartInText_);
  if (pendingSize_ != 0) {
    const int c = static_cast<unsigned char>(pending_[0]);
    text_.append(pending_, pendingSize_);
    lastCharSize_ = pendingSize_;
    pendingSize_ = 0;
    return c;
  }
  int c = input_.get();
  while (c == '\\') {
    const int after = input_.get();
    if (after != '\n') {
      if (after >= 0)
        input_.putBack();
      break;
    }
    // A line continuation: both bytes vanish, but the physical line they
    // end still counts.
    if (atLineStart_)
      ++lines_;
    atLineStart_ = true;
    c = input_.get();
  }
  if (c < 0)
    return -1;
  if (atLineStart_) {
    ++lines_;
    atLineStart_ = false;
  }
  text_.push_back(static_cast<char>(c));
  lastCharSize_ = 1;
  if (charset_ == CodeSjis && isLeadByte(c)) {
    const int second = input_.get();
    if (second >= 0) {
      text_.push_back(static_cast<char>(second));
      lastCharSize_ = 2;
    }
  } else if (c == '\n') {
    atLineStart_ = true;
    lineStartInText_ = text_.size();
  }
  return c;
}

void TokenScanner::unreadCharSlow(int c) {
  if (c < 0)
    return;
  if (pendingSize_ != 0 || text_.size() < lastCharSize_ || lastCharSize_ == 0)
    raiseInternal(kModule, 1);
  pendingSize_ = lastCharSize_;
  const size_t from = text_.size() - pendingSize_;
  for (size_t i = 0; i < pendingSize_; ++i)
    pending_[i] = text_[from + i];
  // One or two bytes: taken off one by one (resize() here draws a false
  // -Wstringop-overflow from GCC 12 when the headers are precompiled).
  for (size_t i = 0; i < pendingSize_; ++i)
    text_.pop_back();
  lastCharSize_ = 0;
}

const Token *TokenScanner::finish(TokenKind kind) {
  const Token *token = table_.intern(text_, kind);
  text_.clear();
  lineStartInText_ = 0;
  return token;
}

const Token *TokenScanner::scanAtHand() {
  if (pendingSize_ != 0 || !text_.empty())
    return nullptr;
  const std::string_view bytes = input_.atHand();
  if (bytes.empty())
    return nullptr;
  const int c = static_cast<unsigned char>(bytes[0]);
  TokenKind kind = singleCharKind(c);
  size_t length = 1;
  if (c == '\n') {
    kind = TokenKind::Newline;
  } else if (kind != TokenKind::Unused) {
    // A one-character token followed by a backslash is still that token.
  } else if (isIdentifierStart(c)) {
    kind = TokenKind::Identifier;
    length = runLength(bytes, isIdentifierByte);
  } else if (isBlank(c)) {
    kind = TokenKind::Blank;
    length = runLength(bytes, isBlank);
  } else if (isDigitChar(c)) {
    kind = TokenKind::Number;
    length = numberLength(bytes);
  } else if (bytes.size() < 2 || bytes[1] == '\\') {
    return nullptr; // what follows decides, and it is not at hand
  } else if (const PairRule *rule = pairRule(c)) {
    kind = pairKind(*rule, static_cast<unsigned char>(bytes[1]), length);
  } else if (c == '.' && !isDigitChar(static_cast<unsigned char>(bytes[1]))) {
    kind = TokenKind::Dot;
  } else {
    return nullptr;
  }
  if (length == 0)
    return nullptr;
  // What readCharSlow() does for the first character of a line and for a
  // line feed.
  if (atLineStart_) {
    ++lines_;
    atLineStart_ = false;
  }
  if (kind == TokenKind::Newline)
    atLineStart_ = true;
  input_.skip(length);
  lastCharSize_ = 0;
  lineStartInText_ = 0;
  return table_.intern(bytes.substr(0, length), kind);
}

const Token *TokenScanner::scan() {
  if (const Token *token = scanAtHand())
    return token;
  const int c = readChar();
  return c < 0 ? nullptr : scanFrom(c);
}

const Token *TokenScanner::scanFrom(int c) {
  if (isIdentifierStart(c))
    return scanIdentifier();
  if (isDigitChar(c))
    return scanNumber();
  if (isBlank(c))
    return scanBlank();
  return scanOperator(c);
}

const Token *TokenScanner::scanIdentifier() {
  unreadChar(readWhile(isIdentifierChar));
  return finish(TokenKind::Identifier);
}

const Token *TokenScanner::scanNumber() {
  bool hexadecimal = false;
  for (;;) {
    const int c = readWhile(isPlainNumberChar);
    if (c == 'x' || c == 'X') {
      hexadecimal = true;
    } else if (c == 'e' || c == 'E') {
      // An exponent sign belongs to a decimal number only: 1e+2 is one
      // token, 0x1e+2 three.
      const int after = readChar();
      if (isSign(after) && hexadecimal) {
        unreadChar(after);
        break;
      }
      if (!isSign(after))
        unreadChar(after);
    } else if (!(isDigitChar(c) || isLetterChar(c) || c == '_' || c == '.')) {
      unreadChar(c);
      break;
    }
  }
  return finish(TokenKind::Number);
}

const Token *TokenScanner::scanBlank() {
  unreadChar(readWhile(isBlank));
  return finish(TokenKind::Blank);
}

const Token *TokenScanner::scanOther() {
  int c = readChar();
  while (isOtherChar(c))
    c = readChar();
  unreadChar(c);
  return finish(TokenKind::Other);
}

const Token *TokenScanner::scanQuoted(TokenKind kind) {
  const int quote = kind == TokenKind::String ? '"' : '\'';
  for (;;) {
    int c = readChar();
    if (c == '\\')
      c = readChar(); // the escaped character is taken as it is
    else if (c == quote)
      return finish(kind);
    if (c == '\n' || c < 0) {
      // Unterminated: the text up to the line end is an other token.
      unreadChar(c);
      return finish(TokenKind::Other);
    }
  }
}

const Token *TokenScanner::scanOperator(int c) {
  if (const TokenKind kind = singleCharKind(c); kind != TokenKind::Unused)
    return finish(kind);
  if (const PairRule *rule = pairRule(c)) {
    const int after = readChar();
    size_t length = 0;
    const TokenKind kind = pairKind(*rule, after, length);
    if (length == 1)
      unreadChar(after);
    return finish(kind);
  }
  switch (c) {
  case '\r': {
    const int after = readChar();
    if (after == '\n')
      return finish(TokenKind::Newline);
    unreadChar(after);
    return scanOther();
  }
  case '\n':
    return finish(TokenKind::Newline);
  case '"':
    return scanQuoted(TokenKind::String);
  case '\'':
    return scanQuoted(TokenKind::Character);
  case '.': {
    const int after = readChar();
    if (isDigitChar(after))
      return scanNumber();
    unreadChar(after);
    return finish(TokenKind::Dot);
  }
  case '/':
    return finish(TokenKind::Slash);
  case ';':
    return finish(TokenKind::SemicolonComment);
  default:
    return scanOther();
  }
}

const Token *TextScanner::scan() {
  if (const Token *token = scanAtHand())
    return token;
  const int c = readChar();
  if (c == '/') {
    const int after = readChar();
    if (after == '/' || after == '*')
      return scanComment(after);
    unreadChar(after);
    return finish(TokenKind::Slash);
  }
  if (c == ';')
    return scanSemicolonComment();
  return c < 0 ? nullptr : scanFrom(c);
}

const Token *TokenScanner::scanComment(int second) {
  if (second == '/') {
    int c = readChar();
    while (c != '\n' && c >= 0)
      c = readChar();
    unreadChar(c);
    return finish(TokenKind::Comment);
  }
  if (second != '*')
    raiseInternal(kModule, 2);
  for (;;) {
    int c = readChar();
    if (c < 0)
      raiseFatal(MessageId::EofInBlockComment);
    if (c == '*') {
      c = readChar();
      if (c == '/')
        return finish(TokenKind::Comment);
      unreadChar(c);
    }
  }
}

const Token *TokenScanner::scanSemicolonComment() {
  // Up to the line feed; the run test leaves backslashes and multibyte
  // characters to readChar().
  auto plain = [](int c) { return c != '\n' && c != '\\' && c >= 0 && c < 0x80; };
  int c = readWhile(plain);
  while (c != '\n' && c >= 0)
    c = readWhile(plain);
  unreadChar(c);
  return finish(TokenKind::SemicolonComment);
}

TokenVector scanTokens(std::string_view text, int32_t charset) {
  StringSource source{std::string(text)};
  TokenScanner scanner(source, charset);
  TokenVector tokens;
  while (const Token *token = scanner.next())
    tokens.push_back(token);
  return tokens;
}

} // namespace kolma
