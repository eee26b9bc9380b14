// Tokens and scanners: the lexical rules as one table of inputs and the
// tokens they must give, then line counting, give-back, number conversion
// both ways and interning.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "text/token.h"
#include "text/token_stream.h"
#include "text_test_support.h"

namespace kolma::test {
namespace {

// One token as the table expects it, compared by kind and text, so where the token object lives
// plays no part in the comparison.
struct Expected {
  TokenKind kind;
  std::string text;
};

enum class ScannerType { Plain, Text };

struct ScanCase {
  const char *name;
  std::string input;
  ScannerType scanner;
  // Decides whether a high byte pairs with the byte after it. "\xe9t" is one Other token under
  // CodeSjis, but Other plus the identifier "t" under CodeSingleByte.
  int32_t charset;
  std::vector<Expected> tokens;
};

// gtest shows a case by its name, not as a dump of its bytes.
void PrintTo(const ScanCase &c, std::ostream *os) { *os << c.name; }

// Runs one scanner over the input until next() returns null, copying each kind and text out. The
// result owns its strings, so it stays valid after the source and both scanners are gone.
std::vector<Expected> scanAll(const std::string &input, ScannerType type, int32_t charset) {
  StringSource source(input);
  TokenScanner plain(source, charset);
  TextScanner text(source, charset);
  // Both scanners are built over the same source, but tokens are pulled from the chosen one alone;
  // reading from both would split the input between them. The cast gives the conditional the type
  // TokenStream, so the reference binds to the chosen scanner itself.
  TokenStream &stream = type == ScannerType::Text ? static_cast<TokenStream &>(text) : plain;
  std::vector<Expected> out;
  while (const Token *token = stream.next())
    out.push_back({token->kind(), token->text()});
  return out;
}

// Flattens a token list into one string such as "<kind number>:[ab] ", so a failed comparison
// prints the whole sequence and not just the first difference. The brackets make blanks and empty
// texts visible. An empty list gives an empty string.
std::string describe(const std::vector<Expected> &tokens) {
  std::ostringstream out;
  for (const Expected &token : tokens)
    out << static_cast<int>(token.kind) << ":[" << token.text << "] ";
  return out.str();
}

using K = TokenKind;
constexpr ScannerType P = ScannerType::Plain;
constexpr ScannerType T = ScannerType::Text;

const ScanCase kScanCases[] = {
    {"EqualVersusAssign",
     "a==b a=b",
     T,
     0,
     {{K::Identifier, "a"},
      {K::Equal, "=="},
      {K::Identifier, "b"},
      {K::Blank, " "},
      {K::Identifier, "a"},
      {K::Other, "="},
      {K::Identifier, "b"}}},
    {"HexNumberEndsBeforeExponentSign",
     "0x1e+2",
     T,
     0,
     {{K::Number, "0x1e"}, {K::Plus, "+"}, {K::Number, "2"}}},
    {"DecimalExponentKeepsSign",
     "1e+2 1.5e-3 12ab",
     T,
     0,
     {{K::Number, "1e+2"},
      {K::Blank, " "},
      {K::Number, "1.5e-3"},
      {K::Blank, " "},
      {K::Number, "12ab"}}},
    {"ExponentWithoutSign", "1e5-2", T, 0, {{K::Number, "1e5"}, {K::Minus, "-"}, {K::Number, "2"}}},
    {"DotDigitStartsNumber",
     ".5 .a",
     T,
     0,
     {{K::Number, ".5"}, {K::Blank, " "}, {K::Dot, "."}, {K::Identifier, "a"}}},
    {"NegativeLiteralIsTwoTokens", "-1", T, 0, {{K::Minus, "-"}, {K::Number, "1"}}},
    {"UnterminatedCharacterConstant",
     "'ab\nx",
     T,
     0,
     {{K::Other, "'ab"}, {K::Newline, "\n"}, {K::Identifier, "x"}}},
    {"UnterminatedStringAtEnd", "\"ab", T, 0, {{K::Other, "\"ab"}}},
    {"EscapedQuoteInCharacter", "'\\''x", T, 0, {{K::Character, "'\\''"}, {K::Identifier, "x"}}},
    {"EscapedQuoteInString",
     "\"a\\\"b\" c",
     T,
     0,
     {{K::String, "\"a\\\"b\""}, {K::Blank, " "}, {K::Identifier, "c"}}},
    {"OtherQuoteInsideString", "\"it's\"", T, 0, {{K::String, "\"it's\""}}},
    {"SjisSecondByteBackslashInString",
     "\"\x95\x5c\" x",
     T,
     CodeSjis,
     {{K::String, "\"\x95\x5c\""}, {K::Blank, " "}, {K::Identifier, "x"}}},
    {"SingleByteBackslashEscapesQuote",
     "\"\x95\x5c\" x",
     T,
     CodeSingleByte,
     {{K::Other, "\"\x95\x5c\" x"}}},
    {"SjisSecondByteQuoteInString", "\"\x81\x22\"", T, CodeSjis, {{K::String, "\"\x81\x22\""}}},
    {"SjisSecondByteLineFeedInComment",
     ";\x81\nx\n",
     T,
     CodeSjis,
     {{K::SemicolonComment, ";\x81\nx"}, {K::Newline, "\n"}}},
    {"SjisCharacterIsOther", "\xe9t", T, CodeSjis, {{K::Other, "\xe9t"}}},
    {"HighByteIsOther", "\xe9t", T, CodeSingleByte, {{K::Other, "\xe9"}, {K::Identifier, "t"}}},
    {"SlashAndLineComment",
     "a/b a//b\nc",
     T,
     0,
     {{K::Identifier, "a"},
      {K::Slash, "/"},
      {K::Identifier, "b"},
      {K::Blank, " "},
      {K::Identifier, "a"},
      {K::Comment, "//b"},
      {K::Newline, "\n"},
      {K::Identifier, "c"}}},
    {"BlockCommentSpansLines",
     "a/* x\n*y**/b",
     T,
     0,
     {{K::Identifier, "a"}, {K::Comment, "/* x\n*y**/"}, {K::Identifier, "b"}}},
    {"SemicolonCommentToLineEnd",
     "ld ;c/*x\n",
     T,
     0,
     {{K::Identifier, "ld"}, {K::Blank, " "}, {K::SemicolonComment, ";c/*x"}, {K::Newline, "\n"}}},
    {"PlainScannerHasNoComments",
     "/*;x",
     P,
     0,
     {{K::Slash, "/"}, {K::Star, "*"}, {K::SemicolonComment, ";"}, {K::Identifier, "x"}}},
    {"ContinuationJoinsIdentifier", "ab\\\ncd", T, 0, {{K::Identifier, "abcd"}}},
    {"ContinuationInsideString", "\"a\\\nb\"", T, 0, {{K::String, "\"ab\""}}},
    {"ContinuationInsideComment",
     ";a\\\nb\nc",
     T,
     0,
     {{K::SemicolonComment, ";ab"}, {K::Newline, "\n"}, {K::Identifier, "c"}}},
    {"BackslashAloneIsOther",
     "\\x \\",
     T,
     0,
     {{K::Other, "\\"}, {K::Identifier, "x"}, {K::Blank, " "}, {K::Other, "\\"}}},
    {"CarriageReturnLineFeed",
     "a\r\nb\rc",
     T,
     0,
     {{K::Identifier, "a"},
      {K::Newline, "\r\n"},
      {K::Identifier, "b"},
      {K::Other, "\r"},
      {K::Identifier, "c"}}},
    {"TwoCharacterOperators",
     "<<>>>=<=!=&&||##",
     T,
     0,
     {{K::ShiftLeft, "<<"},
      {K::ShiftRight, ">>"},
      {K::GreaterEqual, ">="},
      {K::LessEqual, "<="},
      {K::NotEqual, "!="},
      {K::LogicalAnd, "&&"},
      {K::LogicalOr, "||"},
      {K::DoubleHash, "##"}}},
    {"SingleOperators",
     "!#&|<>~^%*+-:(){}$,@?",
     T,
     0,
     {{K::Exclamation, "!"}, {K::Hash, "#"},      {K::Ampersand, "&"},  {K::Bar, "|"},
      {K::Less, "<"},        {K::Greater, ">"},   {K::Tilde, "~"},      {K::Caret, "^"},
      {K::Percent, "%"},     {K::Star, "*"},      {K::Plus, "+"},       {K::Minus, "-"},
      {K::Colon, ":"},       {K::LeftParen, "("}, {K::RightParen, ")"}, {K::LeftBrace, "{"},
      {K::RightBrace, "}"},  {K::Dollar, "$"},    {K::Comma, ","},      {K::At, "@"},
      {K::Question, "?"}}},
    {"OtherRunTakesOtherCharacters", "[$,]x", T, 0, {{K::Other, "[$,]"}, {K::Identifier, "x"}}},
    {"BlankRun", " \t a\t", T, 0, {{K::Blank, " \t "}, {K::Identifier, "a"}, {K::Blank, "\t"}}},
    {"IdentifierWithDigitsAndUnderscore",
     "_a1b2 9z",
     T,
     0,
     {{K::Identifier, "_a1b2"}, {K::Blank, " "}, {K::Number, "9z"}}},
    {"EmptyInput", "", T, 0, {}},
    {"DotBeforeALetterAndBeforeADigit",
     ".x .5",
     T,
     0,
     {{K::Dot, "."}, {K::Identifier, "x"}, {K::Blank, " "}, {K::Number, ".5"}}},
    // The character after the first decides: at the end of the input, or
    // joined by a line continuation, it is read the character way.
    {"OperatorAtTheEndOfTheInput",
     "a <",
     T,
     0,
     {{K::Identifier, "a"}, {K::Blank, " "}, {K::Less, "<"}}},
    {"HashAtTheEndOfTheInput", "#", P, 0, {{K::Hash, "#"}}},
    {"OperatorJoinedByALineContinuation",
     "<\\\n=#\\\n#.\\\n5",
     T,
     0,
     {{K::LessEqual, "<="}, {K::DoubleHash, "##"}, {K::Number, ".5"}}},
    {"OperatorBeforeALineFeed",
     "=\n>\n",
     T,
     0,
     {{K::Other, "="}, {K::Newline, "\n"}, {K::Greater, ">"}, {K::Newline, "\n"}}},
};

// TextFixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ScanTable : public TextFixture, public ::testing::WithParamInterface<ScanCase> {};

// Compares the two renderings instead of the vectors, since Expected defines neither equality nor
// printing.
TEST_P(ScanTable, GivesTheTokens) {
  const ScanCase &row = GetParam();
  const std::vector<Expected> actual = scanAll(row.input, row.scanner, row.charset);
  EXPECT_EQ(describe(actual), describe(row.tokens));
}

// The lambda makes the row name part of the test name. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique, so a new row must keep to both.
INSTANTIATE_TEST_SUITE_P(Lexical, ScanTable, ::testing::ValuesIn(kScanCases),
                         [](const auto &info) { return std::string(info.param.name); });

using ScannerTest = TextFixture;

// The tokens ahead of the comment are still delivered. The message is raised by the next() call
// that starts the comment and meets the end of input, not when the scanner is built.
TEST_F(ScannerTest, UnterminatedBlockCommentIsFatal160) {
  StringSource source("a /* never\nclosed");
  TextScanner scanner(source, 0);
  EXPECT_EQ(scanner.next()->text(), "a");
  EXPECT_EQ(scanner.next()->text(), " ");
  EXPECT_TRUE(raises([&] { scanner.next(); }, MessageId::EofInBlockComment));
}

// The count rises when a line is begun, not when it ends: 0 before reading, 2 after "abcd" because
// the continuation spans two physical lines, still 2 after the line feed, and 3 once "x" is read.
TEST_F(ScannerTest, LineCountFollowsPhysicalLines) {
  StringSource source("ab\\\ncd\nx\n");
  TextScanner scanner(source, 0);
  EXPECT_EQ(scanner.lineCount(), 0);
  EXPECT_EQ(scanner.next()->text(), "abcd");
  EXPECT_EQ(scanner.lineCount(), 2); // both joined lines counted
  EXPECT_TRUE(scanner.next()->is(TokenKind::Newline));
  EXPECT_EQ(scanner.lineCount(), 2); // the line feed belongs to the line it ends
  EXPECT_EQ(scanner.next()->text(), "x");
  EXPECT_EQ(scanner.lineCount(), 3);
  // Resetting must bring back both the count and the source position, so the first token comes out
  // again.
  scanner.reset();
  EXPECT_EQ(scanner.lineCount(), 0);
  EXPECT_EQ(scanner.next()->text(), "abcd");
}

// Tokens given back form a stack. After reading a and then the blank, the blank goes back first
// and a second, so the next reads give a, then the blank, and only then continue with "b" from the
// source.
TEST_F(ScannerTest, GivenBackTokensReturnInReverseOrder) {
  StringSource source("a b");
  TokenScanner scanner(source, 0);
  const Token *a = scanner.next();
  const Token *blank = scanner.next();
  scanner.unget(blank);
  scanner.unget(a);
  EXPECT_EQ(scanner.next(), a);
  EXPECT_EQ(scanner.next(), blank);
  EXPECT_EQ(scanner.next()->text(), "b");
  EXPECT_EQ(scanner.next(), nullptr);
}

// There is room for one character, and it must have been read first. Giving one back before a read
// is an internal error, and so is a second give-back without a read in between.
TEST_F(ScannerTest, UnreadCharAllowsOneCharacterOnly) {
  StringSource source("ab");
  TokenScanner scanner(source, 0);
  EXPECT_TRUE(raisesInternal([&] { scanner.unreadChar('a'); }, "scanner"));
  const int a = scanner.readChar();
  scanner.unreadChar(a);
  EXPECT_TRUE(raisesInternal([&] { scanner.unreadChar(a); }, "scanner"));
}

// CR LF must come out as a single line feed, while a CR not followed by LF stays as it is, as both
// do in "\r\r".
TEST_F(ScannerTest, FileSourceFoldsCarriageReturnLineFeed) {
  const std::string path = ::testing::TempDir() + "kolma_scanner_crlf.txt";
  // A CR LF pair straddling the end of a read block must still fold.
  std::string content(64 * 1024 - 1, 'x');
  // After 65535 filler bytes the CR is byte 65536, the last one of a 64 KiB block, and its LF is
  // the first byte of the next. Folding therefore has to look across the block boundary.
  content += "\r\nab\r\rc\r\n";
  {
    // Binary mode keeps the platform from changing the line ends, and the enclosing braces close
    // the stream, which flushes the data before FileSource opens the file.
    std::ofstream out(path, std::ios::binary);
    out << content;
  }
  FileSource source(path);
  ASSERT_TRUE(source.isOpen());
  std::string read;
  // The result stays an int until it has been tested, because a negative value marks the end;
  // narrowing it first could confuse a byte such as 0xFF with the end.
  for (int c = source.get(); c >= 0; c = source.get())
    read.push_back(static_cast<char>(c));
  EXPECT_EQ(read, std::string(64 * 1024 - 1, 'x') + "\nab\r\rc\n");
  // Rewinding has to work even after the end was reached, and it drops what was buffered from the
  // last block.
  ASSERT_TRUE(source.rewind());
  EXPECT_EQ(source.get(), 'x');
  std::remove(path.c_str());
}

// Give-back here is stricter than in the scanner: the token must be the one just returned, and it
// can go back once.
TEST_F(ScannerTest, TokenBufferGivesBackOnlyTheLastToken) {
  const Token *a = intern("a", TokenKind::Identifier);
  const Token *b = intern("b", TokenKind::Identifier);
  TokenBuffer buffer({a, newlineToken(), b});
  EXPECT_EQ(buffer.length(), 2); // newlines are not counted
  EXPECT_EQ(buffer.next(), a);
  EXPECT_TRUE(raisesInternal([&] { buffer.unget(b); }, "token_stream"));
  buffer.unget(a);
  EXPECT_TRUE(raisesInternal([&] { buffer.unget(a); }, "token_stream"));
  // Since a was given back, the buffer stands at its start again. Skipping the line passes a and
  // the newline, which leaves b.
  buffer.skipLine();
  EXPECT_EQ(buffer.next(), b);
  EXPECT_EQ(buffer.next(), nullptr);
}

// The joined text, and the blanks each trim drops: one token at each end,
// or every blank token at either end (two blank tokens side by side arise
// only from expansions, so they are built here by hand).
TEST_F(ScannerTest, TokenTextAndTrimmedBlanks) {
  const Token *blank = blankToken();
  const Token *a = intern("a", TokenKind::Identifier);
  const Token *b = intern("b", TokenKind::Identifier);
  struct Case {
    const char *name;
    TokenVector tokens;
    std::string text, oneBlank, allBlanks;
  };
  const Case cases[] = {
      {"nothing", {}, "", "", ""},
      {"one blank", {blank}, " ", "", ""},
      {"no blank at the ends", {a, blank, b}, "a b", "a b", "a b"},
      {"one blank at each end", {blank, a, blank, b, blank}, " a b ", "a b", "a b"},
      {"two blanks at each end", {blank, blank, a, blank, blank}, "  a  ", " a ", "a"},
      {"blanks only", {blank, blank, blank}, "   ", " ", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textOfTokens(c.tokens), c.text);
    TokenVector one = c.tokens;
    trimOneBlank(one);
    EXPECT_EQ(textOfTokens(one), c.oneBlank);
    TokenVector all = c.tokens;
    trimAllBlanks(all);
    EXPECT_EQ(textOfTokens(all), c.allBlanks);
  }
}

// Shows which helpers consume what they find. skipBlanksKeep leaves "a" to be read again,
// skipToLineEnd stops in front of the newline, and skipBlanks takes "c" with it, so a second call
// meets the end and gives null.
TEST_F(ScannerTest, StreamHelpers) {
  TokenBuffer buffer(scanTokens("  a  b\nc", 0));
  EXPECT_EQ(buffer.skipBlanksKeep()->text(), "a");
  EXPECT_EQ(buffer.next()->text(), "a");
  buffer.skipToLineEnd();
  EXPECT_TRUE(buffer.next()->is(TokenKind::Newline));
  EXPECT_EQ(buffer.skipBlanks()->text(), "c");
  EXPECT_EQ(buffer.skipBlanks(), nullptr);
}

struct NumberCase {
  const char *name;
  std::string text;
  // The full 64-bit result, which is returned unclipped even when the overflow flag is set.
  int64_t value;
  // Set outside the range -2147483648 to 4294967295, which covers both signed and unsigned 32-bit
  // values: 4294967295 passes and 4294967296 does not.
  bool overflow;
  bool warning; // Warning 541 when overflow detection is on
};

// gtest shows a case by its name, not as a dump of its bytes.
void PrintTo(const NumberCase &c, std::ostream *os) { *os << c.name; }

const NumberCase kNumberCases[] = {
    {"Zero", "0", 0, false, false},
    {"Octal", "010", 8, false, false},
    {"OctalWithDigit8", "08", 8, false, true},
    {"OctalWithDigit9", "09", 9, false, true},
    {"BinaryLowerB", "0b101", 5, false, false},
    {"BinaryUpperB", "0B11", 3, false, false},
    {"BinaryY", "0y11", 3, false, false},
    {"HexLowerX", "0x1F", 31, false, false},
    {"HexUpperX", "0XfF", 255, false, false},
    {"PlusSign", "+7", 7, false, false},
    {"MinusHex", "-0x10", -16, false, false},
    {"LargestUnsigned32", "4294967295", 4294967295LL, false, false},
    {"AboveUnsigned32Overflows", "4294967296", 4294967296LL, true, false},
    {"SmallestSigned32", "-2147483648", -2147483648LL, false, false},
    {"BelowSigned32Overflows", "-2147483649", -2147483649LL, true, false},
    {"NineHexDigitsOverflow", "0xFFFFFFFFF", 0xFFFFFFFFFLL, true, false},
};

class NumberTable : public TextFixture, public ::testing::WithParamInterface<NumberCase> {};

// The call without a flag comes first, because warnings add up in the manager and its count must
// still be zero at that point. The fixture gives each row a fresh manager, so the final count
// belongs to this row alone.
TEST_P(NumberTable, ParsesWithFlagAndWarning) {
  const NumberCase &row = GetParam();
  EXPECT_EQ(parseNumber(row.text), row.value);
  EXPECT_EQ(messageManager().warningCount(), 0); // no detection, no warning
  bool overflow = false;
  EXPECT_EQ(parseNumber(row.text, &overflow), row.value);
  EXPECT_EQ(overflow, row.overflow);
  EXPECT_EQ(messageManager().warningCount(), row.warning ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Values, NumberTable, ::testing::ValuesIn(kNumberCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A successful parse leaves a set flag alone, so one flag can gather the overflow of several
// parses. The caller has to set it to false before the first.
TEST_F(ScannerTest, OverflowFlagIsNeverCleared) {
  bool overflow = true;
  EXPECT_EQ(parseNumber("1", &overflow), 1);
  EXPECT_TRUE(overflow);
}

// The parser is narrower than the scanner: "1.5e-3" and "12ab" scan as Number tokens, yet
// fractions, exponents and trailing letters are rejected here. A prefix or sign without digits
// fails as well.
TEST_F(ScannerTest, InvalidNumbersRaiseTheInvalidNumberError) {
  for (const char *text :
       {"", "-", "+", "0x", "0b", "0y", "0b2", "0x1g", "12H", "0.5", "1.5e+3", "09a", "1_0"}) {
    bool overflow = false;
    EXPECT_TRUE(raises([&] { parseNumber(text, &overflow); }, MessageId::InvalidNumber)) << text;
  }
  // "09a" begins like "09", which would warn, but the error must come without that warning
  // although detection is on.
  EXPECT_EQ(messageManager().warningCount(), 0);
}

struct NumberTokenCase {
  int64_t value;
  int32_t base;
  std::string text;
};

// The value is cut to its low 32 bits, and in decimal its sign decides how they are shown: -1 and
// 4294967295 share the same bits but print differently. 0x100000005 keeps just 5, and -4294967297
// keeps 0xffffffff, shown as "-1". Zero has no prefix in octal or hexadecimal.
TEST_F(ScannerTest, NumberTokens) {
  const NumberTokenCase cases[] = {
      {-1, BaseHexadecimal, "0xffffffff"},
      {-1, BaseDecimal, "-1"},
      {-1, BaseOctal, "037777777777"},
      {255, BaseOctal, "0377"},
      {26, BaseHexadecimal, "0x1a"},
      {0, BaseOctal, "0"},
      {0, BaseHexadecimal, "0"},
      {0, BaseDecimal, "0"},
      {4294967295LL, BaseDecimal, "4294967295"},
      {0x100000005LL, BaseDecimal, "5"},
      {-2147483648LL, BaseDecimal, "-2147483648"},
      {-4294967297LL, BaseDecimal, "-1"},
  };
  for (const NumberTokenCase &row : cases) {
    const Token *token = numberToken(row.value, row.base);
    EXPECT_EQ(token->text(), row.text) << row.value;
    EXPECT_TRUE(token->is(TokenKind::Number));
  }
  EXPECT_TRUE(raisesInternal([] { numberToken(1, 3); }, "token"));
}

// Equal texts must give the same pointer, which lets other code compare tokens by address. The
// steps build on each other: "abc" interned early is needed for the clash of kinds later.
TEST_F(ScannerTest, InterningSharesOneTokenPerText) {
  const Token *newline = newlineToken();
  EXPECT_EQ(intern("\n", TokenKind::Newline), newline);
  EXPECT_EQ(intern(" ", TokenKind::Blank), blankToken());
  EXPECT_EQ(questionToken(), intern("?", TokenKind::Question));
  // The second text is assembled at run time in storage of its own, so a match proves lookup by
  // content.
  EXPECT_EQ(intern("abc", TokenKind::Identifier),
            intern(std::string("ab") + "c", TokenKind::Identifier));
  // Looking up an unknown text gives null and does not create a token.
  EXPECT_EQ(tokenTable().find("zz"), nullptr);
  EXPECT_EQ(intern("", TokenKind::Other), intern(std::string_view(), TokenKind::Other));
  // Many texts: the table grows and every text still finds its token.
  std::vector<const Token *> made;
  for (int i = 0; i < 5000; ++i)
    made.push_back(intern("name_" + std::to_string(i), TokenKind::Identifier));
  // Compares with the pointers saved while the table was growing, so growth must not move tokens.
  for (int i = 0; i < 5000; ++i)
    ASSERT_EQ(tokenTable().find("name_" + std::to_string(i)), made[static_cast<size_t>(i)]);
  // One text has one kind for the whole run.
  testing::internal::CaptureStdout();
  // "abc" is already an Identifier. Asking for it as a Number prints the text to standard output
  // and then raises the internal error, which is why the capture starts beforehand.
  EXPECT_TRUE(raisesInternal([] { intern("abc", TokenKind::Number); }, "token"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "abc\n");
  clearTokens();
  EXPECT_EQ(tokenTable().size(), 0u);
  EXPECT_EQ(newlineToken()->text(), "\n"); // cached tokens are made again
}

TEST_F(ScannerTest, CharacterClasses) {
  for (int c : std::initializer_list<int>{'_', 'a', 'z', 'A', 'Z'})
    EXPECT_TRUE(isIdentifierStart(c)) << c;
  // -1 is included because the reading functions return a negative value at the end of input; the
  // class checks must accept it and answer false.
  for (int c : std::initializer_list<int>{'0', '$', 0xC0, 0x81, -1})
    EXPECT_FALSE(isIdentifierStart(c)) << c;
  // These characters can continue a run of Other. Some, such as "$" and "{", still have their own
  // kind when they start a token.
  for (int c : std::initializer_list<int>{'$', ',', '[', ']', '\\', '`', '{', '}', '\r', 0, 127,
                                          0x80, 0xFF})
    EXPECT_TRUE(isOtherChar(c)) << c;
  for (int c : std::initializer_list<int>{'=', ';', '"', '|', '~', ' ', '\n', 'a', '5', '_', -1})
    EXPECT_FALSE(isOtherChar(c)) << c;
  // The values are the edges of the two Shift-JIS lead byte ranges, 0x81 to 0x9F and 0xE0 to 0xFC;
  // the next loop takes the neighbours just outside them.
  for (int c : std::initializer_list<int>{0x81, 0x9F, 0xE0, 0xFC})
    EXPECT_TRUE(isLeadByte(c)) << c;
  for (int c : std::initializer_list<int>{0x80, 0xA0, 0xDF, 0xFD, '\\'})
    EXPECT_FALSE(isLeadByte(c)) << c;
  EXPECT_TRUE(isSign('+') && isSign('-') && !isSign('*'));
  EXPECT_TRUE(isBlank('\t') && !isBlank('\n'));
  // Case conversion changes ASCII letters and must leave the high byte 0xE9 and the underscore as
  // they are.
  std::string text = "aZ_\xe9q";
  toUpperString(text);
  EXPECT_EQ(text, "AZ_\xe9Q");
  toLowerString(text);
  EXPECT_EQ(text, "az_\xe9q");
}

} // namespace
} // namespace kolma::test
