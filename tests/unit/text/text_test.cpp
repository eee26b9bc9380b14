// Positions, ranges and the text store: how edits move what listeners
// designate, the replacement operations, navigation and the readers.
#include <gtest/gtest.h>

#include <random>

#include "text/line_store.h"
#include "text/text.h"
#include "text_test_support.h"

namespace kolma::test {
namespace {

// Fixture with an empty text and a source file for its lines. Positions and ranges that a test
// registers are locals of that test, so they are destroyed before the text they listen to.
class TextTest : public TextFixture {
protected:
  void SetUp() override {
    TextFixture::SetUp();
    file = SourceFile::create("a.mac", 0);
  }

  // Appends the scanned lines to what the text already holds, so a prologue can be loaded first.
  void load(const std::string &input) {
    StringSource source(input);
    TextScanner scanner(source, 0);
    text.load(scanner, file);
  }

  // Joins the full text of the lines, end comments included, so that one comparison covers both
  // line structure and content.
  std::string contents() const {
    std::string out;
    for (int32_t i = 0; i < text.lineCount(); ++i)
      out += text.lineAt(i)->text();
    return out;
  }

  SourceFile *file = nullptr;
  Text text;
};

// Columns count tokens, not characters. The edit turns two tokens into one, so column 7 on the
// same line becomes 6. The start of the edit stays, its old end becomes the new end, and a
// position strictly between them no longer designates anything and is set to (-1, -1).
TEST(PositionUpdate, FollowsAnEdit) {
  // (2, 3)..(2, 5) replaced by (2, 3)..(2, 4).
  const TextEdit edit(Range(2, 3, 2, 5), Range(2, 3, 2, 4));
  struct Row {
    Position before;
    Position after;
    bool valid;
  } rows[] = {
      {{2, 7}, {2, 6}, true}, {{3, 1}, {3, 1}, true}, {{2, 4}, {-1, -1}, false},
      {{2, 5}, {2, 4}, true}, {{2, 3}, {2, 3}, true}, {{1, 9}, {1, 9}, true},
      {{2, 0}, {2, 0}, true},
  };
  for (Row &row : rows) {
    Position position = row.before;
    position.update(edit);
    EXPECT_EQ(position.line, row.after.line) << row.before.line << "," << row.before.column;
    EXPECT_EQ(position.column, row.after.column) << row.before.line << "," << row.before.column;
    EXPECT_EQ(position.isValid(), row.valid);
  }
}

TEST(PositionUpdate, LinesInsertedAndRemoved) {
  // Line 2 (4 tokens) replaced by three lines; the suffix is empty, so the
  // new range ends at the start of line 5.
  const TextEdit grow(Range(2, 0, 3, 0), Range(2, 0, 5, 0));
  Position later(7, 2);
  later.update(grow);
  EXPECT_EQ(later, Position(9, 2));
  Position nextLine(3, 1);
  nextLine.update(grow);
  EXPECT_EQ(nextLine, Position(5, 1));
  // Two lines merged into one that ends with the old suffix.
  const TextEdit shrink(Range(4, 2, 5, 3), Range(4, 2, 4, 6));
  // On the line where the old range ended, the column is counted from that end: 5 is two past 3,
  // so it lands two past the new end at column 6, which gives (4, 8). Lines below just move up by
  // one.
  Position onEndLine(5, 5);
  onEndLine.update(shrink);
  EXPECT_EQ(onEndLine, Position(4, 8));
  Position beyond(6, 1);
  beyond.update(shrink);
  EXPECT_EQ(beyond, Position(5, 1));
}

// A range may enclose an edit or lie inside it, but must not be cut by it. Enclosing, its end
// moves from 9 to 8; inside, it becomes invalid without an error; with one end inside and the
// other outside there is no sensible result, so that is an internal error.
TEST(RangeUpdate, PartialOverlapIsInternalError) {
  const TextEdit edit(Range(2, 3, 2, 5), Range(2, 3, 2, 4));
  Range partial(2, 4, 2, 9);
  EXPECT_TRUE(raisesInternal([&] { partial.update(edit); }, "position"));
  Range around(2, 1, 2, 9);
  around.update(edit);
  EXPECT_EQ(around.start, Position(2, 1));
  EXPECT_EQ(around.end, Position(2, 8));
  Range inside(2, 4, 2, 4);
  inside.update(edit);
  EXPECT_FALSE(inside.isValid());
  // An edit replaces text in place, so the old and new ranges must begin at the same position.
  EXPECT_TRUE(raisesInternal([] { TextEdit(Range(1, 0, 1, 2), Range(1, 1, 1, 2)); }, "position"));
  EXPECT_TRUE(around.containsStrictly(Position(2, 5)));
  // The start itself does not count as inside, and neither does an invalid position.
  EXPECT_FALSE(around.containsStrictly(Position(2, 1)));
  Position invalid(2, 5);
  invalid.invalidate();
  EXPECT_FALSE(around.containsStrictly(invalid));
}

// The prologue has to be loaded first, since each load adds at the end. Its lines do not affect
// the numbering: the first line of the file is still number 1.
TEST_F(TextTest, PrologueLinesComeFirstWithNumberZero) {
  StringSource prologue("#define X 1\n#include \"a.h\"");
  TextScanner prologueScanner(prologue, 0);
  text.loadPrologue(prologueScanner, file);
  load("a\n");
  ASSERT_EQ(text.lineCount(), 3);
  EXPECT_EQ(text.lineAt(0)->lineNumber(), 0);
  EXPECT_EQ(text.lineAt(1)->lineNumber(), 0);
  EXPECT_FALSE(text.lineAt(1)->tokens().back()->is(TokenKind::Newline)); // not terminated
  EXPECT_EQ(text.lineAt(2)->lineNumber(), 1);
  EXPECT_EQ(text.lineAt(2)->text(), "a\n");
}

// The tokens are a, blank, b, blank, c, newline. Removing columns 3 and 4 moves the newline from 5
// to 3, and a listener on the old end of the range stays on that newline.
TEST_F(TextTest, ReplacingTheTokensBeforeANewline) {
  load("a b c\nd\n");
  Position atNewline(0, 5);
  text.addListener(&atNewline);
  text.replaceWithTokens(Range(0, 3, 0, 5), {}, false);
  EXPECT_EQ(contents(), "a b\nd\n");
  EXPECT_EQ(atNewline, Position(0, 3));
  EXPECT_TRUE(text.tokenAt(atNewline)->is(TokenKind::Newline));
}

// A range ending at column 0 of the next line includes the newline but nothing of that next line.
// One line becomes three, so the listener on "z" moves down by two and keeps its column.
TEST_F(TextTest, RangeEndingAtTheNextLineStart) {
  load("x\ny z\nw\n");
  Position onNextLine(1, 2);
  text.addListener(&onNextLine);
  text.replaceWithTokens(Range(0, 0, 1, 0), scanTokens("p\nq\nr\n", 0), false);
  EXPECT_EQ(contents(), "p\nq\nr\ny z\nw\n");
  EXPECT_EQ(onNextLine, Position(3, 2));
  EXPECT_EQ(text.tokenAt(onNextLine)->text(), "z");
}

TEST_F(TextTest, OneLineBecomesThree) {
  load("a\nFOO ; c\nb\n");
  Position after(2, 0);
  Range laterRange(2, 0, 3, 0);
  text.addListener(&after);
  text.addListener(&laterRange);
  // The final argument asks for the end comment of the replaced line to be kept.
  text.replaceWithTokens(Range(1, 0, 2, 0), scanTokens("1\n2\n3\n", 0), true);
  EXPECT_EQ(text.lineCount(), 5);
  EXPECT_EQ(after, Position(4, 0));
  EXPECT_EQ(laterRange.start, Position(4, 0));
  EXPECT_EQ(laterRange.end, Position(5, 0));
  // The comment moved to the first new line; the old line is its history.
  EXPECT_EQ(contents(), "a\n1; c\n2\n3\nb\n");
  LineBuffer *first = text.lineAt(1);
  ASSERT_EQ(first->history().size(), 1u);
  EXPECT_EQ(first->history()[0]->text(), "FOO ; c\n");
  EXPECT_EQ(first->depth(), 1);
  EXPECT_EQ(first->lineNumber(), 2);
  EXPECT_EQ(text.lineAt(3)->lineNumber(), 2);
  EXPECT_EQ(first->sourceLength(), 3); // inherited, not computed
}

// The tokens are a blank, the four of FOO(1), a blank and the newline, so columns 1 to 5 cover the
// call alone. Without the comment the new lines lose it, but the replaced line in the history
// still has it.
TEST_F(TextTest, CommentDroppedWithoutKeepComment) {
  load("  FOO(1) ; c\n");
  text.replaceWithTokens(Range(0, 1, 0, 5), scanTokens("a\nb", 0), false);
  EXPECT_EQ(contents(), "  a\nb \n");
  EXPECT_EQ(text.lineAt(0)->history()[0]->text(), "  FOO(1) ; c\n");
}

// What stood before the range goes to the first new line and what stood after it to the last. The
// blank after the call was at column 5 and now follows "b" at (1, 1), while the comment stays with
// the first line.
TEST_F(TextTest, PrefixAndSuffixJoinTheNewLines) {
  load("  FOO(1) ; c\nnext\n");
  Position afterCall(0, 5);
  text.addListener(&afterCall);
  text.replaceWithTokens(Range(0, 1, 0, 5), scanTokens("a\nb", 0), true);
  EXPECT_EQ(contents(), "  a; c\nb \nnext\n");
  EXPECT_EQ(afterCall, Position(1, 1));
  EXPECT_EQ(text.tokenAt(afterCall)->text(), " ");
}

// A reader registers two listeners, its cursor and its range. After two reads the cursor is at
// column 2, strictly inside the edit, so it is invalidated and removed from the listeners. From
// then on next returns null rather than guessing a place to continue; reset puts the cursor back
// at the start of the range and registers it again.
TEST_F(TextTest, ReaderInsideAReplacedRangeEnds) {
  load("a b c d\ne\n");
  TextReference reader(text);
  EXPECT_EQ(reader.next()->text(), "a");
  EXPECT_EQ(reader.next()->text(), " ");
  EXPECT_EQ(text.listenerCount(), 2u);
  text.replaceWithTokens(Range(0, 0, 0, 4), scanTokens("x", 0), false);
  EXPECT_FALSE(reader.cursor().isValid());
  EXPECT_EQ(text.listenerCount(), 1u); // the cursor was dropped
  EXPECT_EQ(reader.next(), nullptr);
  reader.reset(); // follows edits again
  EXPECT_EQ(text.listenerCount(), 2u);
  EXPECT_EQ(reader.next()->text(), "x");
}

// The two ends of an edit behave differently for readers. One standing at the start stays there
// and reads the new tokens; one standing at the end moves with the end and never sees them.
TEST_F(TextTest, ReaderAtTheStartReadsTheReplacementAndAfterTheEndSkipsIt) {
  load("M 1\nz\n");
  TextReference atStart(text);
  TextReference pastEnd(text);
  pastEnd.next();
  pastEnd.next();
  pastEnd.next(); // cursor at (0, 3), the end of the range below
  text.replaceWithTokens(Range(0, 0, 0, 3), scanTokens("p q", 0), false);
  EXPECT_EQ(atStart.next()->text(), "p");
  EXPECT_EQ(pastEnd.next()->text(), "\n");
  // Reading a newline puts the cursor at the start of the next line, not behind the last token of
  // the old one.
  EXPECT_EQ(pastEnd.cursor(), Position(1, 0));
}

TEST_F(TextTest, ReaderOverARangeAndGiveBack) {
  load("a b\nc\n");
  TextReference reader(text, Range(0, 2, 1, 0));
  EXPECT_EQ(reader.currentLine(), text.lineAt(0));
  Position previous;
  // Nothing has been read yet, so there is no previous position to report.
  EXPECT_TRUE(raisesInternal([&] { reader.previousPosition(previous); }, "text"));
  const Token *b = reader.next();
  EXPECT_EQ(b->text(), "b");
  reader.previousPosition(previous);
  EXPECT_EQ(previous, Position(0, 2));
  reader.unget(b);
  // The first call already returned the cursor to (0, 2), and a reader never leaves its range
  // backwards.
  reader.unget(b); // at the range start: stays
  EXPECT_EQ(reader.next(), b);
  EXPECT_TRUE(reader.next()->is(TokenKind::Newline));
  EXPECT_EQ(reader.next(), nullptr);
  // The cursor is at the end of the range, (1, 0), so the current line is the one after the text
  // that was read.
  EXPECT_EQ(reader.currentLine(), text.lineAt(1));
}

TEST_F(TextTest, ReaderStepsOverALineLeftWithoutTokens) {
  load("a\nX\nb\n");
  LineBuffer *none = LineBuffer::create(file, 1, 2);
  text.replace(Range(1, 0, 2, 0), {none}, false);
  ASSERT_EQ(text.lineAt(1)->size(), 0u);
  TextReference reader(text);
  EXPECT_EQ(reader.next()->text(), "a");
  const Token *newline = reader.next();
  const Token *b = reader.next();
  EXPECT_EQ(b->text(), "b");
  reader.unget(b);
  reader.unget(newline); // back over the empty line
  EXPECT_EQ(reader.cursor(), Position(0, 1));
  EXPECT_EQ(reader.next(), newline);
  EXPECT_EQ(reader.next(), b);
  EXPECT_EQ(text.tokenAt(Position(1, 0)), nullptr);
}

// passLine is skipLine in one step: from inside a line to the next line's
// start, never past the range's end, and a last line without a newline is
// read to the end.
TEST_F(TextTest, PassLineGoesToTheNextLineStart) {
  load("a b\nc d\ne");
  // Cuts the last line down to its first token, so that the text really ends without a newline.
  text.lineAt(2)->setTokens(std::vector<const Token *>{text.lineAt(2)->at(0)});
  TextReference reader(text);
  reader.next();
  reader.passLine();
  EXPECT_EQ(reader.cursor(), Position(1, 0));
  reader.passLine();
  EXPECT_EQ(reader.cursor(), Position(2, 0));
  reader.passLine();
  EXPECT_EQ(reader.next(), nullptr);
  TextReference part(text, Range(0, 0, 0, 2));
  part.passLine();
  EXPECT_EQ(part.next(), nullptr);
  EXPECT_EQ(part.cursor(), Position(0, 2));
}

TEST_F(TextTest, ReaderOverAnEmptyText) {
  TextReference reader(text);
  EXPECT_EQ(reader.next(), nullptr);
  EXPECT_EQ(reader.currentLine(), nullptr);
}

// Registration belongs to the object and not to its value, so copying a cursor adds no listener.
// Either side may be destroyed first: a reader removes its listeners from the text, and a text
// that goes away clears the link in positions that outlive it.
TEST_F(TextTest, ListenersUnregisterWhenDestroyed) {
  load("a\n");
  {
    TextReference reader(text);
    Position copy = reader.cursor(); // a copy is not registered
    EXPECT_EQ(copy.registeredText(), nullptr);
    EXPECT_EQ(text.listenerCount(), 2u);
  }
  EXPECT_EQ(text.listenerCount(), 0u);
  auto other = std::make_unique<Text>();
  Position position(0, 0);
  other->addListener(&position);
  other.reset();
  EXPECT_EQ(position.registeredText(), nullptr);
}

TEST_F(TextTest, Navigation) {
  load("a b\nc\n");
  Position position(1, 1);
  text.advance(position);
  EXPECT_EQ(position, Position(2, 0));
  EXPECT_EQ(text.tokenAt(position), nullptr);
  text.advance(position); // past the text: unchanged
  EXPECT_EQ(position, Position(2, 0));
  text.retreat(position);
  EXPECT_EQ(position, Position(1, 1));
  text.retreat(position);
  text.retreat(position);
  EXPECT_EQ(position, Position(0, 3));
  Position origin(0, 0);
  text.retreat(origin);
  EXPECT_EQ(origin, Position(0, 0));
  Position beyond(5, 0);
  text.retreat(beyond);
  EXPECT_EQ(beyond, Position(5, 0));
  EXPECT_EQ(text.tokenAt(Position(0, 9)), nullptr);
  EXPECT_EQ(text.lineAt(-1), nullptr);
}

// A range may run over several lines and takes in their newlines. Its end may be column 0 of the
// line just past the text, but (3, 1) or a column past the tokens of a line is an internal error.
TEST_F(TextTest, Collect) {
  load("a b\nc d\ne\n");
  TokenVector tokens;
  text.collect(Range(0, 2, 2, 0), tokens);
  std::string joined;
  for (const Token *token : tokens)
    joined += token->text();
  EXPECT_EQ(joined, "b\nc d\n");
  tokens.clear();
  text.collect(Range(1, 1, 1, 3), tokens);
  EXPECT_EQ(tokens.size(), 2u);
  tokens.clear();
  text.collect(Range(2, 0, 3, 0), tokens); // ends just past the text
  EXPECT_EQ(tokens.size(), 2u);
  EXPECT_TRUE(raisesInternal([&] { text.collect(Range(1, 0, 1, 9), tokens); }, "text"));
  EXPECT_TRUE(raisesInternal([&] { text.collect(Range(2, 0, 3, 1), tokens); }, "text"));
}

// Blanking keeps the newline token and drops the rest along with the comment. The newline was the
// eighth token, so its listener moves from column 7 to 0, and the number of lines does not change,
// so listeners below are unaffected.
TEST_F(TextTest, BlankLine) {
  load("#define X 1 ; c\nX\n");
  Position atNewline(0, 7);
  text.addListener(&atNewline);
  Position nextLine(1, 0);
  text.addListener(&nextLine);
  text.blankLine(0);
  text.blankLine(5); // beyond the text: nothing
  EXPECT_EQ(contents(), "\nX\n");
  EXPECT_EQ(atNewline, Position(0, 0));
  EXPECT_EQ(nextLine, Position(1, 0));
  LineBuffer *blank = text.lineAt(0);
  EXPECT_EQ(blank->depth(), 1);
  EXPECT_EQ(blank->lineNumber(), 1);
  // Still the length of "#define X 1", taken from the old line rather than computed from the empty
  // one.
  EXPECT_EQ(blank->sourceLength(), 11);
  EXPECT_EQ(blank->fullListing(), "    1     #define X 1 ; c\n    1     > \n");
}

// Without history an edit inside one line rewrites that line: the same
// line, no history, listeners moved as by a replacement; a replacement that
// spans lines or makes several still makes new lines.
TEST_F(TextTest, WithoutHistoryALineIsRewrittenInPlace) {
  // Set before loading, so that no edit in this test works with history on.
  text.setKeepHistory(false);
  load("  FOO(1) BAR ; c\n#define X\nx y z\n");
  LineBuffer *line = text.lineAt(0);
  Position afterCall(0, 5);
  Position atBar(0, 6);
  text.addListener(&afterCall);
  text.addListener(&atBar);
  // The call's four tokens become one, so listeners behind it move left by three: 5 becomes 2, and
  // BAR goes from 6 to 3.
  text.replaceWithTokens(Range(0, 1, 0, 5), scanTokens("a", 0), true);
  EXPECT_EQ(text.lineAt(0), line);
  EXPECT_EQ(contents(), "  a BAR ; c\n#define X\nx y z\n");
  EXPECT_TRUE(line->history().empty());
  EXPECT_EQ(line->depth(), 0);
  EXPECT_EQ(afterCall, Position(0, 2));
  EXPECT_EQ(text.tokenAt(atBar)->text(), "BAR");
  // Longer than before, and the comment dropped.
  text.replaceWithTokens(Range(0, 3, 0, 4), scanTokens("p q r s", 0), false);
  EXPECT_EQ(text.lineAt(0), line);
  EXPECT_EQ(line->text(), "  a p q r s \n");
  LineBuffer *directive = text.lineAt(1);
  text.blankLine(1);
  EXPECT_EQ(text.lineAt(1), directive);
  EXPECT_EQ(directive->text(), "\n");
  EXPECT_TRUE(directive->history().empty());
  // Two lines come out of this edit, so the line cannot be rewritten in place. The new lines have
  // depth 1 like any replacement, but no history is recorded.
  text.replaceWithTokens(Range(2, 2, 2, 3), scanTokens("1\n2", 0), true);
  EXPECT_EQ(contents(), "  a p q r s \n\nx 1\n2 z\n");
  EXPECT_EQ(text.lineAt(2)->depth(), 1);
  EXPECT_TRUE(text.lineAt(2)->history().empty());
}

// A clone shares its original's tokens: rewriting either leaves the other
// as it was.
TEST_F(TextTest, RewritingAClonedLineLeavesTheOtherCopy) {
  // In-place rewriting has to be on, because otherwise an edit would make a new line and never
  // touch shared tokens.
  text.setKeepHistory(false);
  load("a b c d\n");
  LineBuffer *original = text.lineAt(0);
  LineBuffer *copy = original->clone();
  text.replaceWithTokens(Range(0, 0, 0, 3), scanTokens("x", 0), false);
  EXPECT_EQ(original->text(), "x c d\n");
  EXPECT_EQ(copy->text(), "a b c d\n");
  Text other;
  other.setKeepHistory(false);
  // The second text now refers to the clone itself, so the edit below shows up in copy. Both
  // directions are covered: first the original is rewritten, then the clone.
  other.appendLines({copy});
  other.replaceWithTokens(Range(0, 2, 0, 5), scanTokens("y", 0), false);
  EXPECT_EQ(copy->text(), "a y d\n");
  EXPECT_EQ(original->text(), "x c d\n");
}

// Refused are an empty range inside a line, a start column past the tokens of its line, a range
// beyond the last line and an invalid start. The check comes before any change, so the text is the
// same afterwards.
TEST_F(TextTest, ReplaceChecksItsRange) {
  load("a b\nc\n");
  LineBuffer *line = LineBuffer::create(file, 0, 1);
  EXPECT_TRUE(raisesInternal([&] { text.replace(Range(0, 1, 0, 1), {line}, false); }, "text"));
  EXPECT_TRUE(raisesInternal([&] { text.replace(Range(0, 5, 1, 0), {line}, false); }, "text"));
  EXPECT_TRUE(raisesInternal([&] { text.replace(Range(2, 0, 3, 0), {line}, false); }, "text"));
  Range invalid(0, 0, 1, 0);
  invalid.start.invalidate();
  EXPECT_TRUE(raisesInternal([&] { text.replace(invalid, {line}, false); }, "text"));
  EXPECT_TRUE(raisesInternal([&] { text.replaceWithTokens(invalid, {}, false); }, "text"));
  EXPECT_EQ(contents(), "a b\nc\n");
}

// The edit covers columns 0 to 3 and the registered range 2 to 6, so the edit cuts into it. The
// error comes from updating the listener and passes out through the replacement, so code that
// registers ranges must not let edits cross their borders.
TEST_F(TextTest, RegisteredRangeOverlappingAnEditPartly) {
  load("a b c d\n");
  Range construct(0, 2, 0, 6);
  text.addListener(&construct);
  EXPECT_TRUE(raisesInternal(
      [&] { text.replaceWithTokens(Range(0, 0, 0, 3), scanTokens("x", 0), false); }, "position"));
}

TEST_F(TextTest, LineOperations) {
  load("0\n1\n2\n3\n4\n");
  std::vector<LineBuffer *> copied;
  text.copyLines(1, 3, copied);
  EXPECT_EQ(copied.size(), 2u);
  EXPECT_TRUE(raisesInternal([&] { text.copyLines(3, 1, copied); }, "text"));
  EXPECT_TRUE(raisesInternal([&] { text.eraseLines(3, 1); }, "text"));
  text.eraseLines(1, 2);
  EXPECT_EQ(contents(), "0\n3\n4\n");
  text.insertLines(1, copied);
  EXPECT_EQ(contents(), "0\n1\n2\n3\n4\n");
  text.setOverride(3, "x.c", 100);
  EXPECT_FALSE(text.lineAt(2)->hasOverride());
  EXPECT_EQ(text.lineAt(4)->overrideData().lineNumber, 101);
  EXPECT_EQ(text.lineAt(4)->overrideData().fileName, "x.c");
  text.truncateAt(Position(3, 0));
  EXPECT_EQ(contents(), "0\n1\n2\n");
  // Growing fills the new places with the given line. Shrinking needs no filler, so null will do
  // below.
  text.resize(4, copied[0]);
  EXPECT_EQ(contents(), "0\n1\n2\n1\n");
  text.resize(1, nullptr);
  std::vector<LineBuffer *> all;
  text.appendTo(all);
  EXPECT_EQ(all.size(), 1u);
}

// The gap buffer against a plain vector under random edits.
TEST(LineStoreModel, MatchesAVectorUnderRandomEdits) {
  // A fixed seed makes the sequence the same on each run, so a failing step can be repeated.
  std::mt19937 random(7);
  std::vector<LineBuffer *> model;
  LineStore store;
  // Makes distinct non-null pointers that are aligned to 8 but point at no line. That works
  // because the store only moves pointers around; nothing here may dereference them.
  auto fake = [](size_t n) { return reinterpret_cast<LineBuffer *>(n * 8 + 8); };
  size_t serial = 0;
  for (int step = 0; step < 5000; ++step) {
    const size_t index = model.empty() ? 0 : random() % (model.size() + 1);
    // Removes at most three lines and never more than remain after the index. With 10 lines and
    // index 8 two remain, so the divisor is min(4, 3) = 3 and the count is 0 to 2. At the very end
    // just an insertion is possible.
    const size_t count =
        index == model.size() ? 0 : random() % std::min<size_t>(4, model.size() - index + 1);
    // Inserts up to four lines, on average more than are removed, so the store grows between
    // truncations and has to enlarge its gap.
    std::vector<LineBuffer *> lines(random() % 5);
    for (LineBuffer *&line : lines)
      line = fake(serial++);
    // Now and then the tail is cut off instead, since truncate is a separate way to change the
    // store. The length kept is below the current size, so a store that is not empty loses at
    // least one line.
    if (step % 97 == 0) {
      const size_t keep = model.empty() ? 0 : random() % model.size();
      model.resize(keep);
      store.truncate(keep);
    } else {
      model.erase(model.begin() + static_cast<long>(index),
                  model.begin() + static_cast<long>(index + count));
      model.insert(model.begin() + static_cast<long>(index), lines.begin(), lines.end());
      store.splice(index, count, lines.data(), lines.size());
    }
    // The sizes must agree before the elements are compared, and the whole content is checked
    // after each step so that the first wrong edit is the one reported.
    ASSERT_EQ(store.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i)
      ASSERT_EQ(store.at(i), model[i]) << "step " << step << " index " << i;
  }
}

// Keeps the text and not the line, because a line that has been handed over may be reused for
// another one soon afterwards.
struct CollectingSink : LineSink {
  void takeLine(const LineBuffer &line) override { taken.push_back(line.text()); }
  std::vector<std::string> taken;
};

// Handing over the front: the sink gets the lines in order, the readers and
// positions after them move up, one inside them becomes invalid, and the
// next lines made reuse the lines handed over (last first) without
// disturbing the lines still in the text.
TEST_F(TextTest, HandingOverTheFrontMovesTheReadersAndReusesTheLines) {
  text.setKeepHistory(false);
  load("a 1\nb 2\nc 3\nd 4\n");
  LineBuffer *second = text.lineAt(1);
  TextReference reader(text);
  // Two skipped lines put the reader at (2, 0), exactly the end of the part handed over. It
  // therefore remains valid and moves to (0, 0), while the position at (1, 1) lies within that
  // part and is lost.
  reader.skipLine();
  reader.skipLine();
  Position inside(1, 1);
  Position after(3, 2);
  text.addListener(&inside);
  text.addListener(&after);
  CollectingSink sink;
  text.handOverFront(2, sink);
  EXPECT_EQ(sink.taken, (std::vector<std::string>{"a 1\n", "b 2\n"}));
  EXPECT_EQ(contents(), "c 3\nd 4\n");
  EXPECT_FALSE(inside.isValid());
  EXPECT_EQ(after, Position(1, 2));
  EXPECT_EQ(reader.cursor(), Position(0, 0));
  EXPECT_EQ(reader.next()->text(), "c");
  LineBuffer *made = LineBuffer::create(file, 1, 9);
  EXPECT_EQ(made, second);
  EXPECT_EQ(made->lineNumber(), 9);
  EXPECT_EQ(made->depth(), 1);
  EXPECT_TRUE(made->empty());
  // The new tokens may go into storage that handed-over lines used before. The checks below make
  // sure that the two new lines overlap neither each other nor the lines still in the text.
  made->setTokens(scanTokens("x y\n", 0));
  LineBuffer *next = LineBuffer::create(file, 0, 10);
  next->setTokens(scanTokens("p q\n", 0));
  EXPECT_EQ(made->text(), "x y\n");
  EXPECT_EQ(next->text(), "p q\n");
  EXPECT_EQ(contents(), "c 3\nd 4\n");
}

// Only lines that nothing else can refer to are taken back: not the
// original of a clone, a line with notes (its messages point at it) or a
// line numbered 0 (messages point at it without a note).
TEST_F(TextTest, LinesOthersReferToAreNotRecycled) {
  load("a\nb\nc\n");
  LineBuffer *original = text.lineAt(0);
  LineBuffer *copy = original->clone();
  LineBuffer *noted = text.lineAt(1);
  noted->addNote("message\n");
  LineBuffer *prologue = LineBuffer::create(file, 0, 0);
  EXPECT_FALSE(LineBuffer::recycle(original));
  EXPECT_FALSE(LineBuffer::recycle(noted));
  EXPECT_FALSE(LineBuffer::recycle(prologue));
  // The clone can be taken back, since no other line has it as its origin and it has neither notes
  // nor number 0.
  EXPECT_TRUE(LineBuffer::recycle(copy));
  EXPECT_FALSE(LineBuffer::recycle(copy)); // once only
  LineBuffer *made = LineBuffer::create(file, 0, 5);
  EXPECT_EQ(made, copy);
  // The recycled line must be given out once; a second create returning it would make two owners
  // write to the same line.
  EXPECT_NE(LineBuffer::create(file, 0, 6), copy);
  // The refused lines keep their content although other lines have been recycled and created
  // since.
  EXPECT_EQ(original->text(), "a\n");
  EXPECT_EQ(noted->notes().size(), 1u);
}

} // namespace
} // namespace kolma::test
