/*
 * Builds the operand helpers on the virtual token operations, so the same syntax rules serve
 * whatever source a subclass reads. The group helpers share readGroup and differ in what they
 * keep, while expect and expectNonBlank share checkExpected. Nested groups are delegated:
 * parseArguments hands them to collectParenthesized, and OffsetBaseParser::split hands its groups
 * to collectUntilClose. An error leaves through raiseError with the tokens read so far still
 * consumed, apart from one that is explicitly given back first.
 */
#include "text/parsing_framework.h"

#include "base/error.h"
#include "text/token_stream.h"

namespace kolma {

namespace {

// How a parenthesis helper treats the tokens of the group it reads.
enum class GroupMode { Skip, CollectWithClose, CollectWithoutClose };

} // namespace

ParsingFramework::~ParsingFramework() = default;

const Token *ParsingFramework::nextWithKind(TokenKind &kind) {
  const Token *token = next();
  if (token == nullptr)
    raiseError(MessageId::SyntaxError);
  kind = token->kind();
  return token;
}

const Token *ParsingFramework::nextNonBlankWithKind(TokenKind &kind) {
  const Token *token = nextNonBlank();
  if (token == nullptr)
    raiseError(MessageId::SyntaxError);
  kind = token->kind();
  return token;
}

namespace {

// The shared tail of expect and expectNonBlank.
const Token *checkExpected(ParsingFramework &parser, const Token *token, TokenKind found,
                           TokenKind wanted) {
  if (found == wanted)
    return token;
  // A wrong token of any other kind stays consumed when the error is raised.
  if (found == TokenKind::Newline)
    parser.unget(token);
  raiseError(MessageId::SyntaxError);
}

// Reads the rest of a group whose '(' has been taken, to the matching ')'.
// Nesting is counted rather than recursed into, so any depth is safe.
void readGroup(ParsingFramework &parser, TokenVector *tokens, GroupMode mode) {
  int depth = 1;
  for (;;) {
    const Token *token = parser.next();
    if (token == nullptr)
      raiseError(MessageId::SyntaxError);
    if (token->is(TokenKind::Newline)) {
      parser.unget(token);
      raiseError(MessageId::UnexpectedEndOfLine);
    }
    if (token->is(TokenKind::LeftParen))
      ++depth;
    else if (token->is(TokenKind::RightParen) && --depth == 0) {
      // Only the outermost ')' is decided here. Inner parentheses fall through to the push below,
      // so "a(b)c)" collects "a(b)c" and this branch adds the last ')' only in CollectWithClose
      // mode.
      if (mode == GroupMode::CollectWithClose)
        tokens->push_back(token);
      return;
    }
    if (mode != GroupMode::Skip)
      tokens->push_back(token);
  }
}

} // namespace

const Token *ParsingFramework::expect(TokenKind kind) {
  TokenKind found{};
  const Token *token = nextWithKind(found);
  return checkExpected(*this, token, found, kind);
}

const Token *ParsingFramework::expectNonBlank(TokenKind kind) {
  TokenKind found{};
  const Token *token = nextNonBlankWithKind(found);
  return checkExpected(*this, token, found, kind);
}

void ParsingFramework::expectLineEnd() {
  const Token *token = nextNonBlank();
  if (token != nullptr && !token->is(TokenKind::Newline))
    raiseError(MessageId::SyntaxError);
}

// The null vector is fine because Skip mode never touches it.
void ParsingFramework::skipParenthesized() { readGroup(*this, nullptr, GroupMode::Skip); }

void ParsingFramework::collectParenthesized(TokenVector &tokens) {
  readGroup(*this, &tokens, GroupMode::CollectWithClose);
}

void ParsingFramework::collectUntilClose(TokenVector &tokens) {
  readGroup(*this, &tokens, GroupMode::CollectWithoutClose);
}

void ParsingFramework::collectRestOfLine(TokenVector &tokens) {
  // Running out of tokens simply ends the line here; unlike in a parenthesised group, it is no
  // error.
  for (const Token *token = next(); token != nullptr; token = next()) {
    if (token->is(TokenKind::Newline)) {
      unget(token);
      return;
    }
    tokens.push_back(token);
  }
}

void ParsingFramework::parseNameList(std::vector<std::string> &names) {
  // next() rather than nextNonBlank(), so only "()" counts as empty. In "( )" the blank is given
  // back, and the identifier expected next turns out to be ')'.
  const Token *first = next();
  if (first != nullptr && first->is(TokenKind::RightParen))
    return;
  if (first != nullptr)
    unget(first);
  for (;;) {
    // A name is required on each pass, so a trailing comma as in "(a,)" is an error. Names read
    // before an error stay in the vector.
    names.push_back(expectNonBlank(TokenKind::Identifier)->text());
    const Token *separator = nextNonBlank();
    if (separator != nullptr && separator->is(TokenKind::RightParen))
      return;
    if (separator == nullptr)
      raiseError(MessageId::SyntaxError);
    if (!separator->is(TokenKind::Comma)) {
      // Any wrong separator goes back, not just a newline as in checkExpected.
      unget(separator);
      raiseError(MessageId::SyntaxError);
    }
  }
}

void ParsingFramework::parseArguments(ArgumentList &arguments) {
  const Token *first = next();
  if (first != nullptr && first->is(TokenKind::RightParen))
    return;
  if (first != nullptr)
    unget(first);
  // Calls have few arguments: room for them up front spares the moves of
  // growing the list one argument at a time.
  arguments.reserve(arguments.size() + 4);
  // The first argument exists before any token is read, and each comma opens another, so "(,)"
  // gives two empty arguments.
  arguments.emplace_back();
  for (;;) {
    const Token *token = next();
    if (token == nullptr)
      raiseError(MessageId::SyntaxError);
    switch (token->kind()) {
    case TokenKind::LeftParen:
      // The helper starts after the '(', so it is stored by hand. The helper then takes the inner
      // commas, and "a,(b,c))" yields the two arguments "a" and "(b,c)".
      arguments.back().push_back(token);
      collectParenthesized(arguments.back());
      break;
    case TokenKind::RightParen:
      return;
    case TokenKind::Comma:
      arguments.emplace_back();
      break;
    case TokenKind::Newline:
      unget(token);
      raiseError(MessageId::UnexpectedEndOfLine);
    default:
      arguments.back().push_back(token);
      break;
    }
  }
}

// ---- TokenStreamParsingFramework ----

TokenStreamParsingFramework::~TokenStreamParsingFramework() = default;

const Token *TokenStreamParsingFramework::next() { return source_->next(); }

void TokenStreamParsingFramework::unget(const Token *token) {
  if (token != nullptr)
    source_->unget(token);
}

const Token *TokenStreamParsingFramework::nextNonBlank() { return source_->skipBlanks(); }

void TokenStreamParsingFramework::skipLine() { source_->skipLine(); }

// ---- OffsetBaseParser ----

OffsetBaseParser::~OffsetBaseParser() = default;

// A parenthesised group stays pending until a non-blank token shows that it
// was not the last one; it then goes back into the offset with its
// parentheses and the blanks held after it.
bool OffsetBaseParser::split(TokenVector &offset, TokenVector &base) {
  // collectUntilClose drops the parentheses of a group, so these interned tokens stand in for them
  // when a group returns to the offset.
  const Token *open = intern("(", TokenKind::LeftParen);
  const Token *close = intern(")", TokenKind::RightParen);
  TokenVector offsetPart;
  TokenVector basePart;
  TokenVector held;
  bool groupPending = false;
  try {
    for (const Token *token = next(); token != nullptr; token = next()) {
      // For "(a+1)(r3)", the second '(' shows that "a+1" was not the last group. It moves to the
      // offset as "(a+1)", and r3 is then collected as the new base. A newline after a group has
      // the same effect, as it is not a blank.
      if (groupPending && !token->is(TokenKind::Blank)) {
        offsetPart.push_back(open);
        offsetPart.insert(offsetPart.end(), basePart.begin(), basePart.end());
        offsetPart.push_back(close);
        offsetPart.insert(offsetPart.end(), held.begin(), held.end());
        basePart.clear();
        held.clear();
        groupPending = false;
      }
      if (token->is(TokenKind::LeftParen)) {
        // basePart is empty at this point, since an earlier pending group has just been flushed.
        collectUntilClose(basePart);
        groupPending = true;
      } else if (groupPending) {
        // Only blanks arrive here. They are held back because they belong to the offset if more
        // follows, and are dropped if nothing does.
        held.push_back(token);
      } else {
        offsetPart.push_back(token);
      }
    }
  } catch (const RaisedMessage &raised) {
    // A message that ends the run must reach the caller; any other just means the operand does not
    // have this form.
    if (raised.endsRun())
      throw;
    return false;
  }
  // Rejects "16" and "16()" for lack of a base, "(sp)" for lack of an offset, and "16(sp)4", whose
  // group went back into the offset. The caller's vectors are assigned only after this test, so
  // they are unchanged on failure.
  if (offsetPart.empty() || basePart.empty())
    return false;
  offset = std::move(offsetPart);
  base = std::move(basePart);
  return true;
}

} // namespace kolma
