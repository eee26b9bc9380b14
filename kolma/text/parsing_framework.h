// The parsing framework: the one reading interface of every parser of kolma
// (processors, expanders, the CPU operator parser, the offset and base
// parser below, the local symbol converter) and the helpers for the recurring syntax of directive
// operands.
//
// A parser reads through four operations: take a token, give it back, take
// the next non-blank token, skip the rest of the line. The helpers are built
// on those four only, so they work the same over a Text, a token vector or
// the output of another parser. Every error is raised as an exception
// carrying its message (raiseError), reported by the caller's recovery point
// against the current line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/token.h"

namespace kolma {

class TokenStream;

// The actual arguments of a call: one token vector per argument.
using ArgumentList = std::vector<TokenVector>;

class ParsingFramework {
public:
  ParsingFramework() = default;
  ParsingFramework(const ParsingFramework &) = delete;
  ParsingFramework &operator=(const ParsingFramework &) = delete;

  virtual ~ParsingFramework();
  // The next token, or null at the end.
  virtual const Token *next() = 0;
  // Gives the token back (a null token is ignored).
  virtual void unget(const Token *token) = 0;
  // Takes tokens until one that is not a blank and returns it.
  virtual const Token *nextNonBlank() = 0;
  // Takes tokens through the next newline, or to the end.
  virtual void skipLine() = 0;

  // next(); Error 240 at the end of the input.
  const Token *nextWithKind(TokenKind &kind);
  // nextNonBlank(); Error 240 at the end of the input.
  const Token *nextNonBlankWithKind(TokenKind &kind);
  // The next token, which must have the kind; otherwise Error 240, after
  // giving a newline back so that the caller's line handling still sees it.
  const Token *expect(TokenKind kind);
  // The same after skipping blanks: the usual way to read an operand.
  const Token *expectNonBlank(TokenKind kind);
  // Only blanks may remain: the end of the input or a newline (consumed);
  // anything else raises Error 240.
  void expectLineEnd();

  // The parenthesis helpers start after an opening parenthesis and stop at
  // the matching closing one, nested groups included. A newline met first is
  // given back and raises Error 289; the end of the input raises Error 240.
  void skipParenthesized();
  // Appends every token through the matching ')'.
  void collectParenthesized(TokenVector &tokens);
  // Appends every token before the matching ')', which is consumed.
  void collectUntilClose(TokenVector &tokens);
  // Appends every token up to the next newline, which is given back.
  void collectRestOfLine(TokenVector &tokens);

  // After '(': identifiers separated by commas, ended by ')'. "()" is an
  // empty list; a lone blank between the parentheses is Error 240.
  void parseNameList(std::vector<std::string> &names);
  // After '(': the arguments of a call, blanks kept, commas inside nested
  // parentheses kept. "()" gives no argument at all, "( )" one blank one.
  void parseArguments(ArgumentList &arguments);
};

// A parser over a token stream: the four operations forward to it.
class TokenStreamParsingFramework : public ParsingFramework {
public:
  // The stream is not owned and must outlive the parser.
  explicit TokenStreamParsingFramework(TokenStream &source) : source_(&source) {}
  ~TokenStreamParsingFramework() override;

  const Token *next() override;
  void unget(const Token *token) override;
  const Token *nextNonBlank() override;
  void skipLine() override;

protected:
  TokenStream &source() { return *source_; }

private:
  TokenStream *source_;
};

// Splits an operand written as an offset followed by a parenthesised base,
// as in a memory operand: 16(sp) gives 16 and sp; (a+1)(r3) gives (a+1) and
// r3. The whole stream is read.
class OffsetBaseParser : public TokenStreamParsingFramework {
public:
  using TokenStreamParsingFramework::TokenStreamParsingFramework;
  ~OffsetBaseParser() override;

  // True when the operand has a non-empty offset and a non-empty last group;
  // `base` then holds that group's tokens without its parentheses and
  // `offset` everything before it (blanks after the last group are dropped).
  // A syntax error while reading (an unclosed group) gives false.
  bool split(TokenVector &offset, TokenVector &base);
};

} // namespace kolma
