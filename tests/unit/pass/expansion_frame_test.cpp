// The frames of the expansions in progress: where each line of a level
// stands, and the records a message keeps, shared while the expansions stand
// where they stood.
#include "pass/expansion_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "text/line.h"
#include "text/source_file.h"
#include "text/text.h"
#include "text/token.h"

namespace kolma {
namespace {

class ExpansionFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    reset();
    file = SourceFile::create("inc.mac", 0);
  }
  void TearDown() override {
    releaseSymbols();
    reset();
  }
  static void reset() {
    destroyMessageManager();
    clearMessages();
    clearTextRegistries();
    clearTokens();
  }

  // Lines as a level is handed them, numbered from `first` in the file.
  std::vector<LineBuffer *> makeLines(int count, int32_t first) {
    std::vector<LineBuffer *> lines;
    for (int i = 0; i < count; ++i)
      lines.push_back(LineBuffer::create(file, 1, first + i));
    return lines;
  }

  // "file:line" of a record, or "-" when it has no place.
  static std::string placeText(const ExpansionRecord &record) {
    return record.file != nullptr ? *record.file + ":" + std::to_string(record.line) : "-";
  }

  SourceFile *file = nullptr;
};

TEST_F(ExpansionFrameTest, PlaceOfEachKindOfLine) {
  // A macro whose body starts at line 20 of inc.mac, run as a level of
  // its own; a '?repeat' loop of the file's lines 40 to 42, run once inside
  // that macro level; a macro whose start is not known.
  std::vector<LineBuffer *> body = makeLines(4, 0);
  LineBuffer *bodyCurrent = nullptr;
  LevelFrame macro(nullptr, "M", {file, 20}, body, bodyCurrent);
  std::vector<LineBuffer *> loopLines = makeLines(3, 40);
  std::vector<LineBuffer *> copies;
  for (const LineBuffer *line : loopLines)
    copies.push_back(line->clone());
  LineBuffer *loopCurrent = nullptr;
  {
    LevelFrame topLoop(nullptr, "?repeat", loopLines, copies, loopCurrent);
    const std::optional<FramePlace> place = topLoop.placeOf(*copies[2]);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->file, file);
    EXPECT_EQ(place->line, 42);
  }
  // The loop inside the macro: its lines are the macro's body lines 1 to 3.
  std::vector<LineBuffer *> inMacro(body.begin() + 1, body.end());
  std::vector<LineBuffer *> inMacroCopies;
  for (const LineBuffer *line : inMacro)
    inMacroCopies.push_back(line->clone());
  LevelFrame nestedLoop(&macro, "?repeat", inMacro, inMacroCopies, loopCurrent);

  LineBuffer *edited = LineBuffer::create(file, 2, 0);
  edited->setHistoryLine(body[3]);
  LineBuffer *editedTwice = LineBuffer::create(file, 3, 0);
  editedTwice->setHistoryLine(edited);
  LineBuffer *stranger = LineBuffer::create(file, 1, 7);
  LineBuffer *unknownCurrent = nullptr;
  LevelFrame unplaced(nullptr, "U", LevelFrame::BodyStart{}, body, unknownCurrent);

  struct Case {
    std::string name;
    const ExpansionFrame &frame;
    const LineBuffer *line;
    int32_t expected; // 0: no place
  };
  const Case cases[] = {
      {"first body line", macro, body[0], 20},
      {"last body line", macro, body[3], 23},
      {"a line an edit made of a body line", macro, edited, 23},
      {"a line two edits made", macro, editedTwice, 23},
      {"a copy of a body line", macro, body[2]->clone(), 22},
      {"a line of no level", macro, stranger, 0},
      {"a loop line inside the macro", nestedLoop, inMacroCopies[0], 21},
      {"an edit of a loop line inside the macro", nestedLoop,
       [&] {
         LineBuffer *line = LineBuffer::create(file, 3, 0);
         line->setHistoryLine(inMacroCopies[2]);
         return line;
       }(),
       23},
      {"a macro whose start is not known", unplaced, body[1], 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<FramePlace> place = c.frame.placeOf(*c.line);
    if (c.expected == 0) {
      EXPECT_FALSE(place.has_value());
      continue;
    }
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->file, file);
    EXPECT_EQ(place->line, c.expected);
  }
}

// OUTER (body from line 10) stands on its second line, calling INNER (body
// from line 2). The messages raised while INNER stays on one line share one
// record; when INNER moves on, its new record shares OUTER's, and when
// OUTER moves on, both are made anew. The message keeps the chain it was
// raised under, rendered as notes by the forms that show them.
TEST_F(ExpansionFrameTest, MessagesShareTheRecordsOfTheLinesTheyAreRaisedUnder) {
  std::vector<LineBuffer *> outerLines = makeLines(3, 0);
  std::vector<LineBuffer *> innerLines = makeLines(3, 0);
  LineBuffer *outerCurrent = outerLines[1];
  LineBuffer *innerCurrent = nullptr;
  const LevelFrame outer(nullptr, "OUTER", {file, 10}, outerLines, outerCurrent);
  const LevelFrame inner(&outer, "INNER", {file, 2}, innerLines, innerCurrent);

  const ExpansionChain beforeFirstLine = inner.capture();
  ASSERT_NE(beforeFirstLine, nullptr);
  EXPECT_EQ(placeText(*beforeFirstLine), "-");

  innerCurrent = innerLines[0];
  const ExpansionChain first = inner.capture();
  EXPECT_EQ(inner.capture(), first);
  EXPECT_EQ(placeText(*first), "inc.mac:2");
  EXPECT_EQ(*first->name, "INNER");
  EXPECT_EQ(first->kind, ExpansionRecord::Kind::Macro);
  ASSERT_NE(first->outer, nullptr);
  EXPECT_EQ(placeText(*first->outer), "inc.mac:11");
  EXPECT_EQ(*first->outer->name, "OUTER");
  EXPECT_EQ(first->outer->outer, nullptr);
  EXPECT_EQ(first->outer, beforeFirstLine->outer);

  innerCurrent = innerLines[2];
  const ExpansionChain moved = inner.capture();
  EXPECT_NE(moved, first);
  EXPECT_EQ(placeText(*moved), "inc.mac:4");
  EXPECT_EQ(moved->outer, first->outer);
  EXPECT_EQ(moved->file, first->file);

  outerCurrent = outerLines[2];
  const ExpansionChain outerMoved = inner.capture();
  EXPECT_NE(outerMoved, moved);
  EXPECT_NE(outerMoved->outer, moved->outer);
  EXPECT_EQ(placeText(*outerMoved), "inc.mac:4");
  EXPECT_EQ(placeText(*outerMoved->outer), "inc.mac:12");

  // The innermost frame is the message manager's backtrace.
  MessageManager &manager = messageManager();
  Message *message = nullptr;
  try {
    raiseError(MessageId::SyntaxError);
  } catch (const RaisedMessage &raised) {
    message = raised.message;
  }
  EXPECT_EQ(message->backtrace(), outerMoved);
  const Diagnostic value = manager.diagnostic(*message);
  ASSERT_EQ(value.notes.size(), 2u);
  EXPECT_EQ(value.notes[0].location->line, 4);
  EXPECT_EQ(value.notes[0].text, "in macro 'INNER'");
  EXPECT_EQ(value.notes[1].location->file, "inc.mac");
  EXPECT_EQ(value.notes[1].location->line, 12);
  EXPECT_EQ(value.notes[1].text, "expanded from macro 'OUTER'");
  EXPECT_TRUE(manager.diagnostic(*message, false).notes.empty());
}

// The '#define' macros active, outermost first: the records of the macros
// that stay active are kept, those after the first change made anew.
TEST_F(ExpansionFrameTest, ActiveDefinesKeepTheRecordsOfTheMacrosThatStay) {
  PreprocessObjectSymbol *h = makePreprocessObject("H", {});
  h->setDefinition(file, 4);
  PreprocessObjectSymbol *g = makePreprocessObject("G", {});
  g->setDefinition(file, 2);
  PreprocessObjectSymbol *k = makePreprocessObject("K", {});
  SymbolTable active;
  const ActiveMacroBacktrace backtrace(active);
  EXPECT_EQ(backtrace.capture(), nullptr);

  active.activationOrder() = {h, g};
  const ExpansionChain first = backtrace.capture();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first->name, "G");
  EXPECT_EQ(placeText(*first), "inc.mac:2");
  ASSERT_NE(first->outer, nullptr);
  EXPECT_EQ(*first->outer->name, "H");
  EXPECT_EQ(placeText(*first->outer), "inc.mac:4");
  EXPECT_EQ(backtrace.capture(), first);

  active.activationOrder() = {h, k};
  const ExpansionChain other = backtrace.capture();
  EXPECT_EQ(*other->name, "K");
  EXPECT_EQ(placeText(*other), "-");
  EXPECT_EQ(other->outer, first->outer);

  // G defined again elsewhere is a new record.
  active.activationOrder() = {h, g};
  g->setDefinition(file, 9);
  const ExpansionChain again = backtrace.capture();
  EXPECT_EQ(placeText(*again), "inc.mac:9");
  EXPECT_EQ(again->outer, first->outer);
  active.activationOrder().clear();
}

} // namespace
} // namespace kolma
