#include "text/parsing_framework.h"

#include <gtest/gtest.h>

#include <functional>

#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "test_support.h"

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
  std::string rest() {
    std::string text;
    for (const Token *token = parser_.next(); token != nullptr; token = parser_.next())
      text += token->text();
    return text;
  }

private:
  TokenBuffer buffer_;
  TokenStreamParsingFramework parser_;
};

std::optional<int32_t> errorOf(const std::function<void()> &call) {
  auto raised = raisedBy(call);
  if (!raised)
    return std::nullopt;
  return raised->index;
}

TEST(ParsingFramework, ExpectGivesTheNewlineBack) {
  Reader reader("\nx");
  EXPECT_EQ(errorOf([&] { reader.parser().expect(TokenKind::Identifier); }),
            indexOf(MessageId::Error240));
  EXPECT_EQ(reader.rest(), "\nx");

  Reader blankFirst(" x");
  EXPECT_EQ(errorOf([&] { blankFirst.parser().expect(TokenKind::Identifier); }),
            indexOf(MessageId::Error240));
  EXPECT_EQ(blankFirst.rest(), "x");

  Reader operand("   name rest");
  EXPECT_EQ(operand.parser().expectNonBlank(TokenKind::Identifier)->text(), "name");
  EXPECT_EQ(operand.rest(), " rest");

  Reader atNewline("  \nnext");
  EXPECT_EQ(errorOf([&] { atNewline.parser().expectNonBlank(TokenKind::Identifier); }),
            indexOf(MessageId::Error240));
  EXPECT_EQ(atNewline.rest(), "\nnext");

  Reader empty("");
  TokenKind kind{};
  EXPECT_EQ(errorOf([&] { empty.parser().nextWithKind(kind); }), indexOf(MessageId::Error240));
  EXPECT_EQ(errorOf([&] { empty.parser().nextNonBlankWithKind(kind); }),
            indexOf(MessageId::Error240));
  Reader number(" 12");
  EXPECT_EQ(number.parser().nextNonBlankWithKind(kind)->text(), "12");
  EXPECT_EQ(kind, TokenKind::Number);
}

TEST(ParsingFramework, ExpectLineEnd) {
  Reader blanksThenNewline("  \nnext");
  EXPECT_FALSE(errorOf([&] { blanksThenNewline.parser().expectLineEnd(); }));
  EXPECT_EQ(blanksThenNewline.rest(), "next");
  Reader atEnd("   ");
  EXPECT_FALSE(errorOf([&] { atEnd.parser().expectLineEnd(); }));
  Reader extra("  x\n");
  EXPECT_EQ(errorOf([&] { extra.parser().expectLineEnd(); }), indexOf(MessageId::Error240));
}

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
  until.parser().collectUntilClose(without);
  EXPECT_EQ(textOf(without), "a(b)c");
  EXPECT_EQ(until.rest(), " d");

  // A deep group is read without recursion.
  const std::string deep = std::string(100000, '(') + std::string(100001, ')');
  Reader deepReader(deep);
  TokenVector deepTokens;
  deepReader.parser().collectUntilClose(deepTokens);
  EXPECT_EQ(deepTokens.size(), 200000u);

  using Helper = std::function<void(ParsingFramework &)>;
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
    Reader newline("a (b\n) c");
    EXPECT_EQ(errorOf([&] { helper(newline.parser()); }), indexOf(MessageId::Error289));
    EXPECT_EQ(newline.rest(), "\n) c");
    Reader end("a (b)");
    EXPECT_EQ(errorOf([&] { helper(end.parser()); }), indexOf(MessageId::Error240));
  }

  Reader line("a b\nc");
  TokenVector rest;
  line.parser().collectRestOfLine(rest);
  EXPECT_EQ(textOf(rest), "a b");
  EXPECT_EQ(line.rest(), "\nc");
}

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
      {" )", {}, MessageId::Error240},
      {"a b)", {}, MessageId::Error240},
      {"a,)", {}, MessageId::Error240},
      {"a,1)", {}, MessageId::Error240},
      {"a", {}, MessageId::Error240},
      {"", {}, MessageId::Error240},
  };
  for (const Case &c : cases) {
    Reader reader(c.text);
    std::vector<std::string> names;
    auto error = errorOf([&] { reader.parser().parseNameList(names); });
    if (c.error) {
      EXPECT_EQ(error, indexOf(*c.error)) << c.text;
    } else {
      EXPECT_FALSE(error) << c.text;
      EXPECT_EQ(names, c.names) << c.text;
    }
  }
}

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
      {"a\n)", {}, MessageId::Error289},
      {"(a\n))", {}, MessageId::Error289},
      {"a, b", {}, MessageId::Error240},
      {"", {}, MessageId::Error240},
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

// A framework over a token buffer with the two tables of a pass.
class TableParser : public KolmaParsingFramework {
public:
  TableParser(SymbolTable &symbols, SymbolTable &active, const std::string &text)
      : KolmaParsingFramework(symbols, active), buffer_(tokensOf(text)) {}
  const Token *next() override { return buffer_.next(); }
  void unget(const Token *token) override { buffer_.unget(token); }
  const Token *nextNonBlank() override { return buffer_.skipBlanks(); }
  void skipLine() override { buffer_.skipLine(); }

private:
  TokenBuffer buffer_;
};

class TableParserTest : public ::testing::Test {
protected:
  void TearDown() override { releaseSymbols(); }
};

TEST_F(TableParserTest, ReservedWordsAndMacroLookup) {
  SymbolTable symbols;
  SymbolTable active;
  symbols.addPreprocessorReservedWords();
  Symbol *macro = makePreprocessObject("M", tokensOf("1"));
  symbols.add(macro);
  TableParser parser(symbols, active, "");
  const Token *define = intern("define", TokenKind::Identifier);
  const Token *m = intern("M", TokenKind::Identifier);
  EXPECT_TRUE(parser.isReservedWord(define, PreprocessorWord::Define));
  EXPECT_TRUE(parser.isReservedWord(define, 0));
  EXPECT_FALSE(parser.isReservedWord(define, PreprocessorWord::If));
  EXPECT_FALSE(parser.isReservedWord(m, 0));
  EXPECT_FALSE(parser.isReservedWord(intern("nothing", TokenKind::Identifier), 0));

  EXPECT_EQ(parser.lookupMacro(m), macro);
  active.add(macro);
  EXPECT_EQ(parser.lookupMacro(m), nullptr);
  active.remove(macro);
  EXPECT_EQ(parser.lookupMacro(m), macro);
  EXPECT_EQ(parser.lookupMacro(intern("undefined", TokenKind::Identifier)), nullptr);

  MacroProcessSymbolTable macroSymbols;
  MacroProcessSymbolTable macroActive;
  macroSymbols.addMacroProcessorReservedWords();
  TableParser macroParser(macroSymbols, macroActive, "");
  EXPECT_TRUE(macroParser.isReservedWord(intern("ENDM", TokenKind::Identifier), MacroWord::Endm));
}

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
    EXPECT_EQ(textOf(offset), c.offset) << c.operand;
    EXPECT_EQ(textOf(base), c.base) << c.operand;
  }
}

class LocalSymbolConverterTest : public ::testing::Test {
protected:
  void SetUp() override {
    table_.add(makeParameter("X", 0));
    table_.add(makeParameter("Y", 1));
    table_.add(makeLocal("L"));
    setExpansionNumber(5);
  }
  void TearDown() override {
    releaseSymbols();
    setExpansionNumber(0);
  }

  std::string convert(const std::string &body, const ArgumentList &arguments) {
    TokenBuffer buffer(plainTokensOf(body));
    LocalSymbolConverter converter(table_, buffer, questionToken());
    TokenVector result = plainTokensOf("start ");
    converter.convert(result, arguments);
    return textOf(result);
  }

  SymbolTable table_;
};

TEST_F(LocalSymbolConverterTest, ReplacesTriggerAndNameEntirely) {
  const ArgumentList arguments = {plainTokensOf("r1"), plainTokensOf(" (a, b) ")};
  const std::pair<std::string, std::string> cases[] = {
      {"mov ?X, ?Y", "start mov r1,  (a, b) "},
      {"mov ?  X", "start mov r1"},
      {"?L: jmp ?L", "start L005: jmp L005"},
      {"?1 ? 2", "start ?1 ? 2"},
      {"?Z ?x X", "start ?Z ?x X"},
      {"a ?", "start a ?"},
      {"a ?  ", "start a ?  "},
      {"??X", "start ?r1"},
      {"? ?X\n", "start ? r1\n"},
      {"", "start "},
  };
  for (const auto &[body, expected] : cases)
    EXPECT_EQ(convert(body, arguments), expected) << body;
}

TEST_F(LocalSymbolConverterTest, BrokenInvariantsAreInternalErrors) {
  TokenBuffer buffer(plainTokensOf("a b"));
  LocalSymbolConverter converter(table_, buffer, questionToken());
  const Token *a = converter.next();
  const Token *blank = converter.next();
  for (const std::function<void()> &call : std::vector<std::function<void()>>{
           [&] { converter.unget(a); },
           [&] { converter.skipLine(); },
       }) {
    auto raised = raisedBy(call);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->kind, MessageKind::Internal);
  }
  converter.unget(nullptr);
  converter.unget(blank);
  EXPECT_EQ(converter.nextNonBlank()->text(), "b");

  auto raised = raisedBy([&] { convert("?Y", {plainTokensOf("only one")}); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->kind, MessageKind::Internal);
}

} // namespace
} // namespace kolma
