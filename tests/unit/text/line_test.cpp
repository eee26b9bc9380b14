// Lines, source files and the line builder: how a token stream becomes
// lines, what a line reports of itself and how the inclusion tree answers.
#include <gtest/gtest.h>

#include "text/text.h"
#include "text_test_support.h"

namespace kolma::test {
namespace {

// Fixture that supplies one source file at level 0 and a short way from text to finished lines.
// googletest makes a new fixture object for each test, so nothing added to the file in one test
// shows up in another.
class LineTest : public TextFixture {
protected:
  // Runs the whole path from characters to lines: the source feeds the scanner, the scanner feeds
  // the builder, and the builder fills the vector. All three are locals that end with this call,
  // so the returned lines must not depend on them.
  std::vector<LineBuffer *> build(const std::string &input, bool terminate = true) {
    StringSource source(input);
    TextScanner scanner(source, 0);
    LineBuilder builder(scanner, file, 0);
    // With termination on, input that stops without a line feed gets a closing newline token, so
    // "a\nb" yields "b\n" as its second line.
    if (terminate)
      builder.terminateLastLine();
    std::vector<LineBuffer *> lines;
    builder.build(lines);
    return lines;
  }

  void SetUp() override {
    TextFixture::SetUp();
    file = SourceFile::create("a.mac", 0);
  }

  SourceFile *file = nullptr;
};

// One row of the table: an input and the complete list of lines expected from it. The length of
// that list is checked as well, so a missing or surplus line fails the row.
struct BuildCase {
  const char *name;
  std::string input;
  // Per line: number and text.
  std::vector<std::pair<int32_t, std::string>> lines;
};

// gtest shows a case by its name, not as a dump of its bytes.
void PrintTo(const BuildCase &c, std::ostream *os) { *os << c.name; }

const BuildCase kBuildCases[] = {
    {"LastLineWithoutLineFeed", "a\nb", {{1, "a\n"}, {2, "b\n"}}},
    {"EmptyFile", "", {}},
    {"OneLineFeed", "\n", {{1, "\n"}}},
    {"BlockCommentBecomesOneBlank", "a/* 1\n2\n3 */b\nc\n", {{1, "a b\n"}, {4, "c\n"}}},
    {"ContinuationJoinsLines", "a\\\nb\nc\n", {{1, "ab\n"}, {3, "c\n"}}},
    {"LineCommentBecomesBlank", "x // y\nz\n", {{1, "x  \n"}, {2, "z\n"}}},
    {"EndCommentKeptOutside", "mov a   ; c\n", {{1, "mov a   ; c\n"}}},
    {"OnlyComment", ";c", {{1, ";c\n"}}},
};

class BuildTable : public LineTest, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(BuildTable, SplitsIntoNumberedLines) {
  const BuildCase &row = GetParam();
  std::vector<LineBuffer *> lines = build(row.input);
  // Stops the test on a wrong count, because the loop below indexes both vectors with the same
  // counter.
  ASSERT_EQ(lines.size(), row.lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]->lineNumber(), row.lines[i].first) << i;
    EXPECT_EQ(lines[i]->text(), row.lines[i].second) << i;
    EXPECT_EQ(lines[i]->file(), file);
    // Holds even where the text ends in a comment: the comment is stored beside the tokens, so the
    // newline remains the last token.
    EXPECT_TRUE(lines[i]->tokens().back()->is(TokenKind::Newline));
  }
}

// The same tokens given to a builder as a span at hand make the same lines
// as when it reads them from a stream (numbered 1: a span has no line count).
TEST_P(BuildTable, TokensAtHandMakeTheSameLines) {
  const BuildCase &row = GetParam();
  std::vector<LineBuffer *> streamed = build(row.input);
  StringSource source(row.input);
  TextScanner scanner(source, 0);
  TokenVector tokens;
  while (const Token *token = scanner.next())
    tokens.push_back(token);
  LineBuilder builder(tokens, file, 2);
  builder.terminateLastLine();
  std::vector<LineBuffer *> lines;
  builder.build(lines);
  ASSERT_EQ(lines.size(), streamed.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]->lineNumber(), 1) << i;
    EXPECT_EQ(lines[i]->depth(), 2) << i;
    EXPECT_EQ(lines[i]->text(), streamed[i]->text()) << i;
    EXPECT_EQ(lines[i]->endComment(), streamed[i]->endComment()) << i;
    EXPECT_EQ(lines[i]->sourceLength(), streamed[i]->sourceLength()) << i;
  }
}

// The row name becomes part of the test name, so it must be unique in the table and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Lines, BuildTable, ::testing::ValuesIn(kBuildCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LineTest, SourceLengthLeavesOutTrailingBlanksAndComment) {
  std::vector<LineBuffer *> lines = build("mov a   ; c\n  \n\tld  x\t/* c */\n");
  ASSERT_EQ(lines.size(), 3u);
  // "mov", one blank and "a" make 5 characters. The line length goes on over three blanks and the
  // three characters of "; c" to reach 11.
  EXPECT_EQ(lines[0]->sourceLength(), 5);
  EXPECT_EQ(lines[0]->length(), 11); // the line length counts the comment
  EXPECT_EQ(lines[0]->endComment()->text(), "; c");
  EXPECT_EQ(lines[1]->sourceLength(), 0);
  // Leading blanks count, trailing ones do not: a tab, "ld", two blanks and "x" give 1 + 2 + 2 + 1
  // = 6. The tab after "x" and the blank left by the comment are cut off.
  EXPECT_EQ(lines[2]->sourceLength(), 6); // the comment became a trailing blank
}

// Depth and source length share one word of the line: a value past its
// field is held at the field's largest, never wrapped, and the largest
// line the length limit lets through keeps its exact length.
TEST_F(LineTest, DepthAndSourceLengthAreHeldAtTheirLargest) {
  SourceFile *file = SourceFile::create("a.mac", 0);
  LineBuffer *line = LineBuffer::create(file, 40000, 1);
  EXPECT_EQ(line->depth(), 32767);
  EXPECT_EQ(line->clone()->depth(), 32767);
  EXPECT_EQ(LineBuffer::create(file, 32766, 1)->clone()->depth(), 32767);
  line->setSourceLength(kLineLengthLimit);
  EXPECT_EQ(line->sourceLength(), kLineLengthLimit);
  line->setSourceLength(1 << 20);
  EXPECT_EQ(line->sourceLength(), (1 << 17) - 1);
  line->setSourceLength(-5);
  EXPECT_EQ(line->sourceLength(), 0);
}

// Covers the builder settings used when the lines do not come straight from a file: tokens from a
// buffer, one number for all lines, a given length in place of a computed one, and the depth
// passed to the constructor.
TEST_F(LineTest, FixedNumbersInheritedLengthAndUnterminatedLastLine) {
  TokenBuffer tokens(scanTokens("a\nb", 0));
  LineBuilder builder(tokens, file, 3);
  builder.useFixedLineNumber(9);
  builder.inheritLength(42);
  std::vector<LineBuffer *> lines;
  builder.build(lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->lineNumber(), 9);
  EXPECT_EQ(lines[1]->lineNumber(), 9);
  EXPECT_EQ(lines[1]->depth(), 3);
  EXPECT_EQ(lines[0]->sourceLength(), 42);
  // terminateLastLine was not called here, so the second line holds just the token "b".
  EXPECT_EQ(lines[1]->size(), 1u); // no newline added
}

// A builder that computes lengths does so for the whole vector it is given, not just for the lines
// it adds. The first line enters the second build with the inherited 42 and leaves it with 2, the
// length of "ab" without its trailing blanks.
TEST_F(LineTest, ComputedLengthsCoverLinesAlreadyInTheVector) {
  std::vector<LineBuffer *> lines;
  TokenBuffer first(scanTokens("ab  \n", 0));
  LineBuilder inherited(first, file, 0);
  inherited.inheritLength(42);
  inherited.build(lines);
  TokenBuffer second(scanTokens("c\n", 0));
  LineBuilder computed(second, file, 0);
  computed.build(lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->sourceLength(), 2);
  EXPECT_EQ(lines[1]->sourceLength(), 1);
}

// Building must leave the message manager's current line as it was found, since an outer line may
// still be in progress when a nested build runs.
TEST_F(LineTest, BuilderRestoresTheCurrentLine) {
  LineBuffer *outer = LineBuffer::create(file, 0, 77);
  messageManager().setCurrentLine(outer);
  build("a\nb\n");
  EXPECT_EQ(messageManager().currentLine(), outer);
}

// The error leaves build before it returns normally, yet the vector must already hold both lines
// in finished form. The second consists of "b", the blank before the comment and the closing
// newline; its source length is still computed, as 1. The current line must be put back on this
// path too.
TEST_F(LineTest, UnclosedCommentKeepsTheLinesReadAndPassesTheFatalOn) {
  std::vector<LineBuffer *> lines;
  StringSource source("a\nb /* open\n");
  TextScanner scanner(source, 0);
  LineBuilder builder(scanner, file, 0);
  builder.terminateLastLine();
  EXPECT_TRUE(raises([&] { builder.build(lines); }, MessageId::EofInBlockComment));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]->text(), "b \n");
  EXPECT_EQ(lines[1]->sourceLength(), 1);
  EXPECT_EQ(messageManager().currentLine(), nullptr);
}

TEST_F(LineTest, TextWithEndCommentNeedsALineFeed) {
  LineBuffer *line = LineBuffer::create(file, 0, 1);
  line->setTokens(TokenVector{intern("a", TokenKind::Identifier)});
  line->setEndComment(nullptr); // ignored
  line->setEndComment(intern("; c", TokenKind::SemicolonComment));
  // The end comment is written just before the newline, so a line whose last token is something
  // else has no place for it and asking for its text is an internal error.
  EXPECT_TRUE(raisesInternal([&] { line->text(); }, "line"));
  // A token that is not a semicolon comment, here the newline, is refused as an end comment.
  EXPECT_TRUE(raisesInternal([&] { line->setEndComment(newlineToken()); }, "line"));
}

// The text is copied token by token in pieces that depend on each text's
// length: every length up to past the largest piece, and an end comment.
TEST_F(LineTest, TextJoinsTokenTextsOfEveryLength) {
  TokenVector tokens;
  std::string expected;
  for (size_t length = 1; length <= 40; ++length) {
    std::string name(length, 'a');
    name.back() = static_cast<char>('0' + length % 10);
    tokens.push_back(intern(name, TokenKind::Identifier));
    tokens.push_back(blankToken());
    expected += name + " ";
  }
  tokens.push_back(newlineToken());
  LineBuffer *line = LineBuffer::create(file, 0, 1);
  line->setTokens(tokens);
  EXPECT_EQ(line->text(), expected + "\n");
  line->setEndComment(intern("; the end", TokenKind::SemicolonComment));
  std::string out = "before\n";
  line->appendText(out);
  EXPECT_EQ(out, "before\n" + expected + "; the end\n");
}

// Number 0 marks a line with no counterpart in the source file. Its source text is therefore
// empty, although its tokens still produce text.
TEST_F(LineTest, PrologueLinesHaveNoSourceText) {
  LineBuffer *line = LineBuffer::create(file, 0, 0);
  line->setTokens(TokenVector{newlineToken()});
  EXPECT_EQ(line->sourceText(), "");
  EXPECT_EQ(line->text(), "\n");
}

// The prefix is the number right-aligned in five columns, the level as "*n" padded to three
// columns or blank at level 0, two blanks, then one ">" per depth step and a closing blank. Wider
// values are not cut but push the rest to the right: 123456 takes six columns and "*255" takes
// four.
TEST_F(LineTest, ListingPrefixShowsLevelAndDepth) {
  SourceFile *included = SourceFile::create("b.h", 1);
  file->addChild(included);
  LineBuffer *plain = LineBuffer::create(file, 0, 7);
  LineBuffer *expanded = LineBuffer::create(included, 1, 12);
  LineBuffer *deep = LineBuffer::create(file, 3, 123456);
  EXPECT_EQ(plain->listingPrefix(), "    7     ");
  EXPECT_EQ(expanded->listingPrefix(), "   12*1   > ");
  EXPECT_EQ(deep->listingPrefix(), "123456     >>> ");
  // Two- and three-digit levels, a prologue line and a negative number.
  SourceFile *level12 = SourceFile::create("c.h", 12);
  SourceFile *level255 = SourceFile::create("d.h", 255);
  EXPECT_EQ(LineBuffer::create(level12, 0, 3)->listingPrefix(), "    3*12  ");
  EXPECT_EQ(LineBuffer::create(level255, 1, 40000)->listingPrefix(), "40000*255  > ");
  EXPECT_EQ(LineBuffer::create(file, 0, 0)->listingPrefix(), "    0     ");
  EXPECT_EQ(LineBuffer::create(file, 0, -12)->listingPrefix(), "  -12     ");
}

// History forms a chain through the first history line of each line. Both setHistory and
// addHistory walk from the line they are called on to the end of that chain and act there, so a
// caller can keep using the newest line without knowing how long the chain is.
TEST_F(LineTest, HistoryGoesUnderTheFirstHistoryChain) {
  auto make = [&](const char *text, int32_t number) {
    LineBuffer *line = LineBuffer::create(file, 0, number);
    line->setTokens(scanTokens(text, 0));
    return line;
  };
  LineBuffer *top = make("top\n", 1);
  LineBuffer *middle = make("mid\n", 1);
  LineBuffer *bottom = make("bot\n", 1);
  LineBuffer *sibling = make("sib\n", 2);
  top->setHistory({middle});
  top->addHistory(bottom); // goes to middle, which has no history yet
  EXPECT_EQ(top->history(), std::vector<LineBuffer *>{middle});
  EXPECT_EQ(middle->history(), std::vector<LineBuffer *>{bottom});
  top->setHistory({sibling}); // replaces the history of bottom
  EXPECT_EQ(bottom->history(), std::vector<LineBuffer *>{sibling});
  top->addNote("note\n");
  // The listing starts at the far end of the chain and works back to the line itself, with its
  // notes last. All the lines were made with depth 0, so no ">" appears.
  EXPECT_EQ(top->fullListing(), "    2     sib\n"
                                "    1     bot\n"
                                "    1     mid\n"
                                "    1     top\n"
                                "note\n");
}

TEST_F(LineTest, CloneAndAppendListing) {
  LineBuffer *line = LineBuffer::create(file, 0, 4);
  line->setTokens(scanTokens("x\n", 0));
  line->setEndComment(intern(";c", TokenKind::SemicolonComment));
  line->setOverride(100, "z.c");
  line->setSourceLength(1);
  LineBuffer *copy = line->clone();
  EXPECT_EQ(copy->depth(), 1);
  EXPECT_EQ(copy->origin(), line);
  EXPECT_EQ(copy->text(), "x;c\n");
  EXPECT_EQ(copy->sourceLength(), 1);
  ASSERT_TRUE(copy->hasOverride());
  EXPECT_EQ(copy->overrideData().lineNumber, 100);
  // A clone of a clone still leads back to the first line. Listing it prints that original,
  // without depth marks and with its own number 4 rather than the override's 100, and marks it as
  // listed; the second call then adds nothing.
  LineBuffer *copyOfCopy = copy->clone();
  file->appendListing(copyOfCopy);
  file->appendListing(copy); // the original was listed already
  EXPECT_EQ(file->listing(), "    4     x;c\n");
  EXPECT_TRUE(line->listed());
}

// This form of clone replaces the number and the source length. The depth still rises by one, and
// the original keeps its own number.
TEST_F(LineTest, NumberedCloneKeepsTheTokensAndOrigin) {
  LineBuffer *line = LineBuffer::create(file, 1, 4);
  line->setTokens(scanTokens("x\n", 0));
  line->setSourceLength(1);
  LineBuffer *copy = line->clone(9, 7);
  EXPECT_EQ(copy->lineNumber(), 9);
  EXPECT_EQ(copy->sourceLength(), 7);
  EXPECT_EQ(copy->depth(), 2);
  EXPECT_EQ(copy->origin(), line);
  EXPECT_EQ(copy->text(), "x\n");
  EXPECT_EQ(line->lineNumber(), 4);
}

// A clone keeps its origin whatever it receives later: one history line,
// several, a note.
TEST_F(LineTest, CloneKeepsItsOriginUnderHistoryAndNotes) {
  LineBuffer *line = LineBuffer::create(file, 0, 4);
  line->setTokens(scanTokens("x\n", 0));
  LineBuffer *one = line->clone();
  EXPECT_TRUE(one->history().empty());
  LineBuffer *replaced = LineBuffer::create(file, 0, 3);
  one->setHistory({replaced});
  EXPECT_EQ(one->origin(), line);
  EXPECT_TRUE(one->history() == std::vector<LineBuffer *>{replaced});

  LineBuffer *many = line->clone();
  LineBuffer *other = LineBuffer::create(file, 0, 2);
  many->setHistory({replaced, other});
  EXPECT_EQ(many->origin(), line);
  EXPECT_TRUE(many->history() == (std::vector<LineBuffer *>{replaced, other}));

  LineBuffer *noted = line->clone();
  noted->addNote("note\n");
  // The note is added before the history, so this checks that adding history keeps both the notes
  // and the origin.
  noted->addHistory(replaced);
  EXPECT_EQ(noted->origin(), line);
  EXPECT_EQ(noted->notes().size(), 1u);
  EXPECT_TRUE(noted->history() == std::vector<LineBuffer *>{replaced});
}

// Reads the line through the MessageLine interface, the way diagnostics see it. A message attached
// there ends up among the notes of the line.
TEST_F(LineTest, LinesAnswerTheDiagnostics) {
  file->setPath("/src/a.mac");
  LineBuffer *line = LineBuffer::create(file, 0, 5);
  MessageLine *asMessageLine = line;
  EXPECT_EQ(asMessageLine->lineNumber(), 5);
  EXPECT_EQ(asMessageLine->displayFileName(), "/src/a.mac");
  EXPECT_EQ(asMessageLine->sourceFileIdentity(), file);
  std::string name;
  int32_t number = 0;
  EXPECT_FALSE(asMessageLine->lineOverride(name, number));
  line->setOverride(0, "");
  EXPECT_TRUE(asMessageLine->lineOverride(name, number));
  asMessageLine->attachMessage("m\n");
  EXPECT_EQ(line->notes(), std::vector<std::string>{"m\n"});
}

TEST_F(LineTest, InclusionTree) {
  SourceFile *b = SourceFile::create("b.h", 1);
  SourceFile *c = SourceFile::create("c.h", 2);
  SourceFile *d = SourceFile::create("d.h", 1);
  SourceFile *other = SourceFile::create("x.mac", 0);
  SourceFile *stray = SourceFile::create("y.h", 1);
  file->addChild(b);
  b->addChild(c);
  file->addChild(d);
  other->addChild(stray);
  // Refused because c is at level 2 and already hangs under b, while file is at level 0.
  EXPECT_TRUE(raisesInternal([&] { file->addChild(c); }, "line"));
  EXPECT_EQ(c->ancestors(), (std::vector<SourceFile *>{file, b}));
  EXPECT_EQ(file->children(), (std::vector<SourceFile *>{b, d}));
  // The index is a position in the ancestor list, which runs from the main file inwards and leaves
  // out the file itself. c has {file, b} and d has {file}, so they meet at 0; c compared with
  // itself meets at b, position 1. Files under different main files share nothing.
  int32_t index = -1;
  EXPECT_TRUE(c->commonAncestor(*d, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(c->commonAncestor(*c, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(c->commonAncestor(*stray, index));
  EXPECT_FALSE(file->commonAncestor(*b, index)); // the main file has no ancestors
  EXPECT_EQ(b->displayName(), "b.h");
  b->setPath("/inc/b.h");
  EXPECT_EQ(b->displayName(), "/inc/b.h");
}

TEST_F(LineTest, TokensSetAgainAroundTheirOwnRun) {
  LineBuffer *line = LineBuffer::create(file, 0, 1);
  line->setTokens(scanTokens("b c\n", 0));
  LineBuffer *copy = line->clone();
  const TokenVector before = scanTokens("a ", 0);
  line->setTokens(before, line->tokens(), copy->tokens().first(1));
  EXPECT_EQ(line->text(), "a b c\nb");
  EXPECT_EQ(copy->text(), "b c\n"); // the clone's run is untouched
  // A run larger than an arena block's share, then small ones after it.
  TokenVector many(50000, intern("x", TokenKind::Identifier));
  many.push_back(newlineToken());
  line->setTokens(many);
  copy->setTokens(scanTokens("d\n", 0));
  EXPECT_EQ(line->size(), 50001u);
  EXPECT_EQ(line->tokenLength(), 50000);
  EXPECT_EQ(copy->text(), "d\n");
  EXPECT_EQ(line->at(0), many[0]);
}

} // namespace
} // namespace kolma::test
