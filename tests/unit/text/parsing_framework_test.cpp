/*
 * Runs short texts through the parsing framework and checks what a call collects, which error it
 * raises and where it leaves the reader. Each text becomes a token buffer with a parser on top;
 * the call under test runs inside a wrapper that turns a raised error into its message index, and
 * then the unread tokens are drained and compared. Draining uses up the parser, so it has to be
 * the last step on a given text. The cases for splitting an operand use a parser of their own over
 * the same kind of buffer.
 */
#include "text/parsing_framework.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/test_support.h"
#include "text/token_stream.h"

namespace kolma {
namespace {

using testing::indexOf;
using testing::plainTokensOf;
using testing::raisedBy;
using testing::textOf;
using testing::tokensOf;

// A parser over the tokens of a text, read through the shared helpers.
class Reader {
public:
  explicit Reader(const std::string &text) : buffer_(tokensOf(text)), parser_(buffer_) {}
  TokenStreamParsingFramework &parser() { return parser_; }
  // Reads to the end of the tokens and joins their texts, which shows exactly where the previous
  // call stopped. A second call would find nothing left.
  std::string rest() {
    std::string text;
    for (const Token *token = parser_.next(); token != nullptr; token = parser_.next())
      text += token->text();
    return text;
  }

private:
  // Must stay declared before the parser: members are initialised in declaration order, and the
  // parser is constructed on this buffer.
  TokenBuffer buffer_;
  TokenStreamParsingFramework parser_;
};

// An empty result means that the call raised nothing. Tests for success therefore expect a false
// value, and tests for failure compare the index with that of the expected message.
std::optional<int32_t> errorOf(const std::function<void()> &call) {
  auto raised = raisedBy(call);
  if (!raised)
    return std::nullopt;
  return raised->index;
}

// A failed expect consumes the offending token unless it is the newline. Leaving the newline in
// place lets the caller still find the end of the line after an error: "\nx" remains whole, while
// " x" loses its blank.
TEST(ParsingFramework, ExpectGivesTheNewlineBack) {
  Reader reader("\nx");
  EXPECT_EQ(errorOf([&] { reader.parser().expect(TokenKind::Identifier); }),
            indexOf(MessageId::SyntaxError));
  EXPECT_EQ(reader.rest(), "\nx");

  Reader blankFirst(" x");
  EXPECT_EQ(errorOf([&] { blankFirst.parser().expect(TokenKind::Identifier); }),
            indexOf(MessageId::SyntaxError));
  EXPECT_EQ(blankFirst.rest(), "x");

  // The NonBlank form skips blanks before the token but leaves those after it.
  Reader operand("   name rest");
  EXPECT_EQ(operand.parser().expectNonBlank(TokenKind::Identifier)->text(), "name");
  EXPECT_EQ(operand.rest(), " rest");

  // The skipped blanks are gone even though the call fails; just the newline is put back.
  Reader atNewline("  \nnext");
  EXPECT_EQ(errorOf([&] { atNewline.parser().expectNonBlank(TokenKind::Identifier); }),
            indexOf(MessageId::SyntaxError));
  EXPECT_EQ(atNewline.rest(), "\nnext");

  // At the end of the tokens there is no kind to report, so both calls raise a syntax error
  // instead of returning null. The first failure leaves the reader at the end, so it can be used
  // again for the second.
  Reader empty("");
  TokenKind kind{};
  EXPECT_EQ(errorOf([&] { empty.parser().nextWithKind(kind); }), indexOf(MessageId::SyntaxError));
  EXPECT_EQ(errorOf([&] { empty.parser().nextNonBlankWithKind(kind); }),
            indexOf(MessageId::SyntaxError));
  Reader number(" 12");
  EXPECT_EQ(number.parser().nextNonBlankWithKind(kind)->text(), "12");
  EXPECT_EQ(kind, TokenKind::Number);
}

// Blanks and the newline are consumed, so reading goes on with the next line. Running out of
// tokens counts as a line end too; anything else is a syntax error.
TEST(ParsingFramework, ExpectLineEnd) {
  Reader blanksThenNewline("  \nnext");
  EXPECT_FALSE(errorOf([&] { blanksThenNewline.parser().expectLineEnd(); }));
  EXPECT_EQ(blanksThenNewline.rest(), "next");
  Reader atEnd("   ");
  EXPECT_FALSE(errorOf([&] { atEnd.parser().expectLineEnd(); }));
  Reader extra("  x\n");
  EXPECT_EQ(errorOf([&] { extra.parser().expectLineEnd(); }), indexOf(MessageId::SyntaxError));
}

// The helpers start just after an opening parenthesis that has already been read. The pair around
// b is balanced inside the group, so the parenthesis after c is the one that closes it.
TEST(ParsingFramework, ParenthesisHelpers) {
  Reader skip("a(b)c) d");
  skip.parser().skipParenthesized();
  EXPECT_EQ(skip.rest(), " d");

  Reader collect("a(b)c) d");
  TokenVector with;
  collect.parser().collectParenthesized(with);
  EXPECT_EQ(textOf(with), "a(b)c)");

  Reader until("a(b)c) d");
  TokenVector without;
  // Differs from collectParenthesized in leaving the closing parenthesis out of the result; it is
  // still consumed, as the remaining " d" shows.
  until.parser().collectUntilClose(without);
  EXPECT_EQ(textOf(without), "a(b)c");
  EXPECT_EQ(until.rest(), " d");

  // A deep group is read without recursion.
  const std::string deep = std::string(100000, '(') + std::string(100001, ')');
  Reader deepReader(deep);
  TokenVector deepTokens;
  deepReader.parser().collectUntilClose(deepTokens);
  // The text has 200001 tokens, and the last one closes the group without being collected.
  EXPECT_EQ(deepTokens.size(), 200000u);

  using Helper = std::function<void(ParsingFramework &)>;
  // The three helpers must fail alike, so the same two broken inputs are run through each of them.
  const Helper helpers[] = {
      [](ParsingFramework &p) { p.skipParenthesized(); },
      [](ParsingFramework &p) {
        TokenVector tokens;
        p.collectParenthesized(tokens);
      },
      [](ParsingFramework &p) {
        TokenVector tokens;
        p.collectUntilClose(tokens);
      },
  };
  for (const Helper &helper : helpers) {
    // A newline inside a group has its own message and is given back, whereas running out of
    // tokens is a plain syntax error.
    Reader newline("a (b\n) c");
    EXPECT_EQ(errorOf([&] { helper(newline.parser()); }), indexOf(MessageId::UnexpectedEndOfLine));
    EXPECT_EQ(newline.rest(), "\n) c");
    Reader end("a (b)");
    EXPECT_EQ(errorOf([&] { helper(end.parser()); }), indexOf(MessageId::SyntaxError));
  }

  Reader line("a b\nc");
  TokenVector rest;
  line.parser().collectRestOfLine(rest);
  EXPECT_EQ(textOf(rest), "a b");
  EXPECT_EQ(line.rest(), "\nc");
}

// The opening parenthesis has already been read here as well. An empty list is written ")" with
// nothing before it; " )" is an error, because after a blank a name is required. Blanks around
// names and commas are dropped, and a trailing comma or a missing close is refused.
TEST(ParsingFramework, ParseNameList) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
    std::optional<MessageId> error;
  };
  const Case cases[] = {
      {")", {}, std::nullopt},
      {"a)", {"a"}, std::nullopt},
      {"a, b ,c )", {"a", "b", "c"}, std::nullopt},
      {" a , b)", {"a", "b"}, std::nullopt},
      {" )", {}, MessageId::SyntaxError},
      {"a b)", {}, MessageId::SyntaxError},
      {"a,)", {}, MessageId::SyntaxError},
      {"a,1)", {}, MessageId::SyntaxError},
      {"a", {}, MessageId::SyntaxError},
      {"", {}, MessageId::SyntaxError},
  };
  for (const Case &c : cases) {
    Reader reader(c.text);
    std::vector<std::string> names;
    auto error = errorOf([&] { reader.parser().parseNameList(names); });
    // For rows with an error the names are not compared, so the table says nothing about what the
    // list holds after a failure.
    if (c.error) {
      EXPECT_EQ(error, indexOf(*c.error)) << c.text;
    } else {
      EXPECT_FALSE(error) << c.text;
      EXPECT_EQ(names, c.names) << c.text;
    }
  }
}

// A comma separates arguments only outside nested parentheses, so "f((x, y), z), w)" gives two.
// Blanks belong to the argument they stand in: ")" means no arguments, " )" means one that is a
// blank, and ",)" means two empty ones. A newline is an error even inside a nested group.
TEST(ParsingFramework, ParseArgumentsKeepsBlanksAndNestedParentheses) {
  struct Case {
    std::string text;
    std::vector<std::string> arguments;
    std::optional<MessageId> error;
  };
  const Case cases[] = {
      {")\ntail", {}, std::nullopt},
      {" )\ntail", {" "}, std::nullopt},
      {" a , b )\ntail", {" a ", " b "}, std::nullopt},
      {"a,(b,c))\ntail", {"a", "(b,c)"}, std::nullopt},
      {"f((x, y), z), w)\ntail", {"f((x, y), z)", " w"}, std::nullopt},
      {",)\ntail", {"", ""}, std::nullopt},
      {"a,)\ntail", {"a", ""}, std::nullopt},
      {"a\n)", {}, MessageId::UnexpectedEndOfLine},
      {"(a\n))", {}, MessageId::UnexpectedEndOfLine},
      {"a, b", {}, MessageId::SyntaxError},
      {"", {}, MessageId::SyntaxError},
  };
  for (const Case &c : cases) {
    Reader reader(c.text);
    ArgumentList arguments;
    auto error = errorOf([&] { reader.parser().parseArguments(arguments); });
    if (c.error) {
      EXPECT_EQ(error, indexOf(*c.error)) << c.text;
      continue;
    }
    EXPECT_FALSE(error) << c.text;
    std::vector<std::string> texts;
    for (const TokenVector &argument : arguments)
      texts.push_back(textOf(argument));
    EXPECT_EQ(texts, c.arguments) << c.text;
    // The closing parenthesis has been consumed and the newline has not.
    EXPECT_EQ(reader.rest(), "\ntail") << c.text;
  }
  // The blank of ( a , b ) is its own token in each argument.
  Reader reader(" a , b )");
  ArgumentList arguments;
  reader.parser().parseArguments(arguments);
  ASSERT_EQ(arguments.size(), 2u);
  ASSERT_EQ(arguments[0].size(), 3u);
  EXPECT_EQ(arguments[0][0]->kind(), TokenKind::Blank);
  EXPECT_EQ(arguments[0][1]->text(), "a");
  EXPECT_EQ(arguments[0][2]->kind(), TokenKind::Blank);
}

// The base is the parenthesised group that ends the operand, trailing blanks aside, and the offset
// is everything before it. Earlier groups stay in the offset, with their blanks: "4 (a) (b)"
// splits into "4 (a) " and "b". One pair of parentheses is removed, so "8((r1))" has the base
// "(r1)". There is no split when the offset or the group is empty, when something follows the
// group, or when it does not close on the same line.
TEST(OffsetBaseParser, SplitsTheLastParenthesisedGroup) {
  struct Case {
    std::string operand;
    bool splits;
    std::string offset;
    std::string base;
  };
  const Case cases[] = {
      {"16(sp)", true, "16", "sp"},
      {"(a+1)(r3)", true, "(a+1)", "r3"},
      {"16(sp)  ", true, "16", "sp"},
      {"4 (a) (b)", true, "4 (a) ", "b"},
      {"x+(a)*2(r1)", true, "x+(a)*2", "r1"},
      {"8((r1))", true, "8", "(r1)"},
      {"()5(r3)", true, "()5", "r3"},
      {"16", false, "", ""},
      {"(sp)", false, "", ""},
      {"16()", false, "", ""},
      {"16(sp)+4", false, "", ""},
      {"16(sp", false, "", ""},
      {"16(sp\n)", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case &c : cases) {
    TokenBuffer buffer(tokensOf(c.operand));
    OffsetBaseParser parser(buffer);
    TokenVector offset;
    TokenVector base;
    EXPECT_EQ(parser.split(offset, base), c.splits) << c.operand;
    // Compared for failed splits as well: both outputs must then be empty.
    EXPECT_EQ(textOf(offset), c.offset) << c.operand;
    EXPECT_EQ(textOf(base), c.base) << c.operand;
  }
}

} // namespace
} // namespace kolma
