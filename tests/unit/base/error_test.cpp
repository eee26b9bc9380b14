#include "base/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <set>

#include "base/reproducible.h"
#include "support/test_support.h"

namespace kolma {
namespace {

using test::FakeLine;
using test::MessagesTest;
using test::raisedText;

// The catalogue text with its placeholders filled in order.
std::string filled(std::string_view format, const std::string &first, const std::string &second) {
  std::string out(format);
  for (const std::string *argument : {&first, &second}) {
    // The search starts from the beginning for both arguments. The second argument reaches the
    // second placeholder because the first one has been replaced by then, which holds as long as
    // the first argument contains no "%s" itself.
    const size_t at = out.find("%s");
    // A row with fewer than two placeholders leaves the remaining arguments unused.
    if (at == std::string::npos)
      break;
    out.replace(at, 2, *argument);
  }
  return out;
}

// Makes a message of an index with the creation function of its kind.
Message *makeByIndex(int32_t index, const std::string &first, const std::string &second) {
  // A MessageId has the same number as its catalogue row, so the index converts by a plain cast.
  const auto id = static_cast<MessageId>(index);
  switch (catalogueEntry(index).kind) {
  case MessageKind::Warning:
    return makeWarning(id, first, second);
  case MessageKind::Error:
    return makeError(id, first, second);
  // Internal rows come here together with the Fatal ones, since makeFatal accepts both kinds.
  default:
    return makeFatal(id, first, second);
  }
}

TEST(Catalogue, EveryRowHasTheExactFormat) {
  // regex_match has to cover the whole string, so a format must end in a newline and cannot hold
  // an earlier one.
  const std::regex shape("KOLMA-(Fatal|Error|Warning|Internal)-[0-9]{3} : [^\n]*\n");
  std::set<std::string> codes;
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
    const CatalogueEntry &entry = catalogueEntry(i);
    const std::string format(entry.format);
    EXPECT_EQ(entry.index, i);
    EXPECT_TRUE(std::regex_match(format, shape)) << format;
    size_t placeholders = 0;
    // Stepping by 2, the length of "%s", moves past the placeholder just counted.
    for (size_t at = format.find("%s"); at != std::string::npos; at = format.find("%s", at + 2))
      ++placeholders;
    // The creation functions are given two texts here, so a third placeholder could not be filled.
    EXPECT_LE(placeholders, 2u) << format;
    // The code is the part before the first " : ", such as KOLMA-Error-240. insert() reports false
    // for a code already in the set, so two rows sharing a code fail here.
    EXPECT_TRUE(codes.insert(format.substr(0, format.find(" : "))).second) << format;
  }
}

TEST(Catalogue, KindRangesByIndex) {
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
    // Rows added after the internal error: fatal limits and refusals (100 to
    // 103), then the C dialect's warning.
    MessageKind expected = i <= 34    ? MessageKind::Fatal
                           : i <= 86  ? MessageKind::Error
                           : i <= 98  ? MessageKind::Warning
                           : i == 99  ? MessageKind::Internal
                           : i <= 103 ? MessageKind::Fatal
                                      : MessageKind::Warning;
    EXPECT_EQ(catalogueEntry(i).kind, expected) << i;
  }
}

TEST_F(MessagesTest, EveryIndexMakesItsMessageWithBothArgumentsFilled) {
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
    // The two arguments differ, so swapped or dropped arguments change the text and fail the
    // comparison with filled().
    const Message *message = makeByIndex(i, "one", "two");
    EXPECT_EQ(message->index(), i);
    EXPECT_EQ(message->kind(), catalogueEntry(i).kind) << i;
    EXPECT_EQ(message->text(), filled(catalogueEntry(i).format, "one", "two")) << i;
  }
}

TEST_F(MessagesTest, PrintedTextsOfSampleRows) {
  struct Case {
    MessageId id;
    std::string first, second, expected;
  };
  const Case cases[] = {
      {MessageId::InvalidOption, "-X", "", "KOLMA-Fatal-001 : Invalid option '-X'\n"},
      {MessageId::SourceFileMissing, "", "", "KOLMA-Fatal-012 : Source file not specified\n"},
      {MessageId::OutOfMemory, "", "", "KOLMA-Fatal-042 : Out of memory\n"},
      {MessageId::EofInBlockComment, "", "", "KOLMA-Fatal-160 : Unexpected EOF in block comment\n"},
      {MessageId::SyntaxError, "", "", "KOLMA-Error-240 : Syntax error\n"},
      {MessageId::ErrorDirective, "stop here", "", "KOLMA-Error-285 : #error : stop here\n"},
      {MessageId::NestedFunctionDefinition, "", "",
       "KOLMA-Error-346 : Function macro definition cannot be nested\n"},
      {MessageId::ConflictingOptions, "--list", "-l",
       "KOLMA-Warning-502 : Option '--list' conflicts with '-l', first option is valid\n"},
      {MessageId::UserMessage, "said %s", "", "KOLMA-Warning-701 : said %s\n"},
      {MessageId::InternalError, "text", "7",
       "KOLMA-Internal-900 : Internal error at (text : 7)\n"},
      {MessageId::TooManyNestedOptionFiles, "", "",
       "KOLMA-Fatal-022 : Too many nested option files\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(makeByIndex(static_cast<int32_t>(c.id), c.first, c.second)->text(), c.expected);
}

TEST_F(MessagesTest, CreationWithTheWrongKindGivesTheInternalError) {
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
    const auto id = static_cast<MessageId>(i);
    const MessageKind kind = catalogueEntry(i).kind;
    // makeFatal takes Internal rows too, so for those just makeError and makeWarning are expected
    // to refuse.
    const bool fatalKind = kind == MessageKind::Fatal || kind == MessageKind::Internal;
    if (!fatalKind) {
      // The number after "error :" tells which creation function refused the id: 3 for makeFatal,
      // 4 for makeError and 5 for makeWarning. For a warning row the first two raise, and for an
      // error row the first and the last.
      EXPECT_EQ(raisedText([&] { makeFatal(id); }),
                "KOLMA-Internal-900 : Internal error at (error : 3)\n")
          << i;
    }
    if (kind != MessageKind::Error) {
      EXPECT_EQ(raisedText([&] { makeError(id); }),
                "KOLMA-Internal-900 : Internal error at (error : 4)\n")
          << i;
    }
    if (kind != MessageKind::Warning) {
      EXPECT_EQ(raisedText([&] { makeWarning(id); }),
                "KOLMA-Internal-900 : Internal error at (error : 5)\n")
          << i;
    }
  }
}

TEST_F(MessagesTest, InternalAndUserMessages) {
  const Message *internal = makeInternalError("kolma", 12);
  EXPECT_EQ(internal->index(), 99);
  EXPECT_EQ(internal->kind(), MessageKind::Internal);
  // An internal error is also a Fatal by type, so code that tests for the class sees both; kind()
  // is what tells them apart.
  EXPECT_NE(dynamic_cast<const Fatal *>(internal), nullptr);
  EXPECT_EQ(internal->text(), "KOLMA-Internal-900 : Internal error at (kolma : 12)\n");

  const Message *user = makeUserMessage("hello %s");
  // A user message shares row 98 with MessageId::UserMessage, which the catalogue lists as a
  // warning. Its kind is User instead, and its text is the given string plus a newline, without a
  // code and with "%s" left alone.
  EXPECT_EQ(user->index(), 98);
  EXPECT_EQ(user->kind(), MessageKind::User);
  EXPECT_EQ(user->text(), "hello %s\n");
}

TEST_F(MessagesTest, ReportRecordsWarningsAndErrorsAndRaisesTheRest) {
  reportMessage(makeWarning(MessageId::ExtraSourceFileIgnored));
  reportMessage(makeError(MessageId::SyntaxError));
  reportMessage(makeUserMessage("note"));
  // Fatal and internal messages leave reportMessage by being raised, while the three calls above
  // return normally.
  EXPECT_EQ(raisedText([] { reportMessage(makeFatal(MessageId::TooManySourceLines)); }),
            "KOLMA-Fatal-041 : Number of source lines exceeds limit\n");
  EXPECT_EQ(raisedText([] { reportMessage(makeInternalError("x", 1)); }),
            "KOLMA-Internal-900 : Internal error at (x : 1)\n");
  MessageManager &manager = messageManager();
  // The user note adds to neither count. The two raised messages are not recorded either: the
  // error count stays 1 and the status 2, where a recorded fatal message would give 3 and an
  // internal one 4.
  EXPECT_EQ(manager.warningCount(), 1);
  EXPECT_EQ(manager.errorCount(), 1);
  EXPECT_EQ(manager.exitStatus(), 2);
}

TEST_F(MessagesTest, CountsAndExitStatusFollowTheHighestKind) {
  struct Case {
    std::vector<MessageKind> kinds;
    int32_t errors, warnings, status;
  };
  // The error count takes in errors, fatal and internal messages together, while the status
  // depends on the highest kind recorded: 0 for none, warnings or user messages, 2 for an error, 3
  // for fatal and 4 for internal. In the last row an error and an internal error make 2 errors,
  // the warning is counted apart, and the status is 4 although the internal error was not recorded
  // last.
  const Case cases[] = {
      {{}, 0, 0, 0},
      {{MessageKind::Warning, MessageKind::Warning}, 0, 2, 0},
      {{MessageKind::User, MessageKind::User}, 0, 0, 0},
      {{MessageKind::Warning, MessageKind::Error}, 1, 1, 2},
      {{MessageKind::Fatal, MessageKind::Error}, 2, 0, 3},
      {{MessageKind::Internal, MessageKind::Fatal, MessageKind::Error}, 3, 0, 4},
      {{MessageKind::Error, MessageKind::Internal, MessageKind::Warning}, 2, 1, 4},
  };
  for (const Case &c : cases) {
    // The counts add up over recorded messages, so the previous case has to be cleared first.
    reset();
    MessageManager &manager = messageManager();
    for (MessageKind kind : c.kinds) {
      switch (kind) {
      case MessageKind::Warning:
        manager.record(makeWarning(MessageId::OctalPrefixOnDecimal));
        break;
      case MessageKind::Error:
        manager.record(makeError(MessageId::InvalidNumber));
        break;
      case MessageKind::Fatal:
        // The message goes straight to record(), because reportMessage would raise it and leave
        // the loop.
        manager.record(makeFatal(MessageId::TooManyExpansions));
        break;
      case MessageKind::Internal:
        manager.record(makeInternalError("t", 1));
        break;
      case MessageKind::User:
        manager.record(makeUserMessage("u"));
        break;
      }
    }
    EXPECT_EQ(manager.errorCount(), c.errors);
    EXPECT_EQ(manager.warningCount(), c.warnings);
    EXPECT_EQ(manager.exitStatus(), c.status);
  }
}

TEST_F(MessagesTest, PositionPrefix) {
  struct Case {
    int32_t number;
    // When empty, the line keeps its own number and file name. A given pair replaces the number,
    // and the name too unless that is empty.
    std::optional<std::pair<std::string, int32_t>> lineOverride;
    std::string messageFileName;
    std::string expected;
  };
  const std::string text = "KOLMA-Error-240 : Syntax error\n";
  // Without an override, a position is printed just for a number above 0, so 0 and -3 give the
  // bare text. With an override its number is printed whatever it is, even 0 or -1. The name is
  // the first non-empty one of the override's name, the message file name and the line's own file:
  // ("", 7) with "name" gives "name 7", and without it "a.asm 7".
  const Case cases[] = {
      {12, {}, "", "a.asm 12 : " + text},
      {12, {}, "name", "name 12 : " + text},
      {0, {}, "", text},
      {0, {}, "name", text},
      {-3, {}, "", text},
      {12, std::pair("x.c", 5), "name", "x.c 5 : " + text},
      {12, std::pair("", 7), "name", "name 7 : " + text},
      {12, std::pair("", 7), "", "a.asm 7 : " + text},
      {12, std::pair("", 0), "", "a.asm 0 : " + text},
      {0, std::pair("y.c", -1), "", "y.c -1 : " + text},
  };
  int file = 0;
  for (const Case &c : cases) {
    reset();
    MessageManager &manager = messageManager();
    manager.setMessageFileName(c.messageFileName);
    FakeLine line(&file, "a.asm", c.number);
    if (c.lineOverride)
      line.setOverride(c.lineOverride->first, c.lineOverride->second);
    manager.setCurrentLine(&line);
    Message *message = makeError(MessageId::SyntaxError);
    manager.record(message);
    // record() stores the current line in the message, and format() takes the position from there.
    EXPECT_EQ(message->sourceLine(), &line);
    EXPECT_EQ(manager.format(*message), c.expected);
  }
}

// The value the forms render: code and text apart (an argument may hold
// " : " too), the position as in the catalogue form, the reason, and the
// notes: the expansions' backtrace once per message (taken when raised,
// kept when recorded later), the line the options generated, -GN over the
// notes' file names. The catalogue line is the one format() gives.
class FakeBacktrace : public ExpansionBacktrace {
public:
  ExpansionChain capture() const override {
    ++asked;
    auto outer = std::make_shared<ExpansionRecord>();
    outer->name = internDiagnosticName("X");
    auto inner = std::make_shared<ExpansionRecord>();
    inner->outer = outer;
    inner->file = internDiagnosticName("inc.mac");
    inner->line = 2;
    inner->name = internDiagnosticName("INNER");
    return inner;
  }
  mutable int asked = 0;
};

class GeneratedLine : public FakeLine {
public:
  using FakeLine::FakeLine;
  std::string lineText() const override { return "#undef 1"; }
};

TEST_F(MessagesTest, DiagnosticValueOfAMessage) {
  MessageManager &manager = messageManager();
  int file = 0;
  FakeLine line(&file, "a.mac", 12);
  manager.setCurrentLine(&line);

  Message *directive = makeError(MessageId::ErrorDirective, "a : b");
  manager.record(directive);
  Diagnostic value = manager.diagnostic(*directive);
  EXPECT_EQ(value.kind, MessageKind::Error);
  EXPECT_EQ(value.index, static_cast<int32_t>(MessageId::ErrorDirective));
  EXPECT_EQ(value.code, "KOLMA-Error-285");
  EXPECT_EQ(value.text, "#error : a : b");
  ASSERT_TRUE(value.location.has_value());
  EXPECT_EQ(value.location->file, "a.mac");
  EXPECT_EQ(value.location->line, 12);
  EXPECT_TRUE(value.notes.empty());
  EXPECT_EQ(catalogueLine(value, ReproducibleOutput::asIs()), manager.format(*directive));

  FakeBacktrace backtrace;
  EXPECT_EQ(manager.setBacktrace(&backtrace), nullptr);
  Message *raised = nullptr;
  try {
    raiseError(MessageId::SyntaxError);
  } catch (const RaisedMessage &caught) {
    raised = caught.message;
  }
  manager.record(raised);
  EXPECT_EQ(backtrace.asked, 1);
  manager.setMessageFileName("shown");
  value = manager.diagnostic(*raised);
  ASSERT_EQ(value.notes.size(), 2u);
  EXPECT_EQ(value.notes[0].location->file, "shown");
  EXPECT_EQ(value.notes[0].location->line, 2);
  EXPECT_EQ(value.notes[0].text, "in macro 'INNER'");
  EXPECT_FALSE(value.notes[1].location.has_value());
  EXPECT_EQ(value.notes[1].text, "expanded from macro 'X'");
  // A form that shows no notes is handed none; the rest stays.
  const Diagnostic plain = manager.diagnostic(*raised, false);
  EXPECT_TRUE(plain.notes.empty());
  EXPECT_EQ(plain.text, "Syntax error");
  EXPECT_EQ(catalogueLine(plain, ReproducibleOutput::asIs()),
            catalogueLine(value, ReproducibleOutput::asIs()));
  EXPECT_EQ(manager.format(*raised), "shown 12 : KOLMA-Error-240 : Syntax error\n");
  EXPECT_EQ(manager.setBacktrace(nullptr), &backtrace);

  GeneratedLine prologue(&file, "a.mac", 0);
  manager.setCurrentLine(&prologue);
  Message *optionLine = makeError(MessageId::UndefExpectsIdentifier);
  manager.record(optionLine);
  value = manager.diagnostic(*optionLine);
  EXPECT_FALSE(value.location.has_value());
  ASSERT_EQ(value.notes.size(), 1u);
  EXPECT_EQ(value.notes[0].text, "in the line the options generated: '#undef 1'");

  Message *user = makeUserMessage("said");
  manager.record(user);
  value = manager.diagnostic(*user);
  EXPECT_EQ(value.code, "");
  EXPECT_EQ(value.text, "said");
  EXPECT_EQ(catalogueLine(value, ReproducibleOutput::asIs()), "said\n");

  try {
    raiseFileFatal(MessageId::CannotOpenInputFile, "b.mac", "No such file or directory");
  } catch (const RaisedMessage &caught) {
    EXPECT_EQ(caught.message->text(), "KOLMA-Fatal-003 : Unable to open input file b.mac\n");
    EXPECT_EQ(manager.diagnostic(*caught.message).reason, "No such file or directory");
  }
}

// The note of each record: what it expands and what runs inside it.
TEST_F(MessagesTest, NoteOfEachExpansionRecord) {
  const auto record = [](ExpansionRecord::Kind kind, std::string_view name) {
    ExpansionRecord made;
    made.kind = kind;
    made.name = internDiagnosticName(name);
    return made;
  };
  const ExpansionRecord macro = record(ExpansionRecord::Kind::Macro, "M");
  const ExpansionRecord inner = record(ExpansionRecord::Kind::Macro, "INNER");
  const ExpansionRecord loop = record(ExpansionRecord::Kind::Loop, "?while");
  struct Case {
    std::string name;
    const ExpansionRecord &record;
    const ExpansionRecord *inner;
    std::string expected;
  };
  const Case cases[] = {
      {"innermost macro", macro, nullptr, "in macro 'M'"},
      {"macro calling a macro", macro, &inner, "expanded from macro 'M'"},
      {"macro running a loop", macro, &loop, "in macro 'M'"},
      {"innermost loop", loop, nullptr, "in '?while' loop"},
      {"loop calling a macro", loop, &inner, "in '?while' loop"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(describeExpansion(c.record, c.inner), c.expected) << c.name;
  // One stored copy of each name, whatever string it is asked with.
  EXPECT_EQ(internDiagnosticName("M"), macro.name);
  EXPECT_EQ(internDiagnosticName(std::string("INNER")), inner.name);
  EXPECT_NE(internDiagnosticName("N"), macro.name);
}

TEST_F(MessagesTest, MessagesAttachToNumberedLinesAndCollectOtherwise) {
  MessageManager &manager = messageManager();
  int file = 0;
  FakeLine numbered(&file, "a.asm", 4);
  FakeLine prologue(&file, "a.asm", 0);

  manager.setCurrentLine(&numbered);
  manager.record(makeWarning(MessageId::IdentifierTooLong));
  // Neither this message nor the user message below is attached, although the current line is
  // numbered.
  manager.record(makeInternalError("t", 2));
  manager.record(makeUserMessage("shown"));
  // A line numbered 0 gives no position, so its message goes to the unattached text instead of to
  // the line.
  manager.setCurrentLine(&prologue);
  manager.record(makeError(MessageId::UndefExpectsIdentifier));
  manager.clearCurrentLine();
  Message *loose = makeError(MessageId::UnexpectedEndOfLine);
  manager.record(loose);

  // The attached text already carries its position prefix, and the line receives the warning
  // alone.
  EXPECT_EQ(numbered.attached,
            std::vector<std::string>{"a.asm 4 : KOLMA-Warning-660 : Identifier too long, excess "
                                     "truncated\n"});
  EXPECT_TRUE(prologue.attached.empty());
  EXPECT_EQ(loose->sourceLine(), nullptr);
  // Just the message recorded on the line numbered 0 is here. The internal error, the user message
  // and the one recorded without a current line are left out. Taking the text also empties it, so
  // the second call returns an empty string.
  EXPECT_EQ(manager.takeUnattachedText(), "KOLMA-Error-288 : '#undef' expect an identifier\n");
  EXPECT_EQ(manager.takeUnattachedText(), "");
}

TEST_F(MessagesTest, InternalAndUserMessagesGetNoSourceLine) {
  MessageManager &manager = messageManager();
  int file = 0;
  FakeLine line(&file, "a.asm", 4);
  manager.setCurrentLine(&line);
  Message *internal = makeInternalError("t", 2);
  Message *user = makeUserMessage("hi");
  manager.record(internal);
  manager.record(user);
  // Both were recorded while a numbered line was current, so it is their kind that keeps them
  // without one.
  EXPECT_EQ(internal->sourceLine(), nullptr);
  EXPECT_EQ(user->sourceLine(), nullptr);
  EXPECT_TRUE(line.attached.empty());
}

TEST_F(MessagesTest, ASecondSourceLineIsAnInternalError) {
  MessageManager &manager = messageManager();
  int file = 0;
  FakeLine line(&file, "a.asm", 4);
  manager.setCurrentLine(&line);
  Message *message = makeError(MessageId::SyntaxError);
  manager.record(message);
  // The first record() gave the message its source line. Recording it again while a line is
  // current would set a second one, which is raised as an internal error instead.
  EXPECT_EQ(raisedText([&] { manager.record(message); }),
            "KOLMA-Internal-900 : Internal error at (error : 2)\n");
}

TEST_F(MessagesTest, CollectKeepsRecordingOrderAndLeavesUserMessagesOut) {
  MessageManager &manager = messageManager();
  int file = 0;
  FakeLine late(&file, "a.asm", 20);
  FakeLine early(&file, "a.asm", 10);
  manager.setCurrentLine(&late);
  manager.record(makeError(MessageId::SyntaxError));
  manager.setCurrentLine(&early);
  manager.record(makeUserMessage("user text"));
  manager.record(makeError(MessageId::InvalidNumber));
  // The text starts non-empty to show that collect() appends and keeps what is there.
  std::string text = "start\n";
  manager.collect(text);
  EXPECT_EQ(text, "start\na.asm 20 : KOLMA-Error-240 : Syntax error\n"
                  "a.asm 10 : KOLMA-Error-241 : Number is invalid\n");
}

TEST_F(MessagesTest, PrintAllSortsByLineAndEmptiesTheList) {
  MessageManager &manager = messageManager();
  int file = 0;
  FakeLine line20(&file, "a.asm", 20);
  FakeLine line10(&file, "a.asm", 10);
  manager.setCurrentLine(&line20);
  manager.record(makeError(MessageId::SyntaxError));
  manager.setCurrentLine(&line10);
  manager.record(makeError(MessageId::InvalidNumber));
  manager.record(makeUserMessage("not on standard error"));
  manager.clearCurrentLine();
  manager.record(makeWarning(MessageId::ExtraSourceFileIgnored));

  test::printCatalogueOnStandardError();
  ::testing::internal::CaptureStderr();
  manager.printAll();
  manager.printAll();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "KOLMA-Warning-500 : Extra source file ignored\n"
            "a.asm 10 : KOLMA-Error-241 : Number is invalid\n"
            "a.asm 20 : KOLMA-Error-240 : Syntax error\n");
}

// Many messages of one file: sorted by line number, ties in recording order.
TEST_F(MessagesTest, SortIsStableOverManyMessages) {
  MessageManager &manager = messageManager();
  int file = 0;
  std::mt19937 random(7);
  std::vector<std::unique_ptr<FakeLine>> lines;
  std::vector<std::pair<int32_t, int32_t>> expected; // (line, recording number)
  for (int32_t i = 0; i < 2000; ++i) {
    const auto number = static_cast<int32_t>(random() % 50 + 1);
    lines.push_back(std::make_unique<FakeLine>(&file, "a.asm", number));
    manager.setCurrentLine(lines.back().get());
    manager.record(makeWarning(MessageId::UserMessage, std::to_string(i)));
    expected.emplace_back(number, i);
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::string wanted;
  for (const auto &[number, i] : expected)
    wanted +=
        "a.asm " + std::to_string(number) + " : KOLMA-Warning-701 : " + std::to_string(i) + "\n";
  test::printCatalogueOnStandardError();
  ::testing::internal::CaptureStderr();
  manager.printAll();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), wanted);
}

// Lines of different files are not ordered against each other; the lines of
// each file still come out in order.
TEST_F(MessagesTest, SortKeepsEachFileInLineOrder) {
  MessageManager &manager = messageManager();
  int fileA = 0, fileB = 0;
  FakeLine a9(&fileA, "a.asm", 9), a3(&fileA, "a.asm", 3), b5(&fileB, "b.inc", 5),
      b1(&fileB, "b.inc", 1);
  for (FakeLine *line : {&a9, &b5, &a3, &b1}) {
    manager.setCurrentLine(line);
    manager.record(makeError(MessageId::SyntaxError));
  }
  test::printCatalogueOnStandardError();
  ::testing::internal::CaptureStderr();
  manager.printAll();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(printed.find("a.asm 3 "), printed.find("a.asm 9 ")) << printed;
  EXPECT_LT(printed.find("b.inc 1 "), printed.find("b.inc 5 ")) << printed;
}

} // namespace
} // namespace kolma
