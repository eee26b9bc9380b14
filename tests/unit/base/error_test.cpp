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
    const size_t at = out.find("%s");
    if (at == std::string::npos)
      break;
    out.replace(at, 2, *argument);
  }
  return out;
}

// Makes a message of an index with the creation function of its kind.
Message *makeByIndex(int32_t index, const std::string &first, const std::string &second) {
  const auto id = static_cast<MessageId>(index);
  switch (catalogueEntry(index).kind) {
  case MessageKind::Warning:
    return makeWarning(id, first, second);
  case MessageKind::Error:
    return makeError(id, first, second);
  default:
    return makeFatal(id, first, second);
  }
}

TEST(Catalogue, EveryRowHasTheExactFormat) {
  const std::regex shape("KOLMA-(Fatal|Error|Warning|Internal)-[0-9]{3} : [^\n]*\n");
  std::set<std::string> codes;
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
    const CatalogueEntry &entry = catalogueEntry(i);
    const std::string format(entry.format);
    EXPECT_EQ(entry.index, i);
    EXPECT_TRUE(std::regex_match(format, shape)) << format;
    size_t placeholders = 0;
    for (size_t at = format.find("%s"); at != std::string::npos; at = format.find("%s", at + 2))
      ++placeholders;
    EXPECT_LE(placeholders, 2u) << format;
    EXPECT_TRUE(codes.insert(format.substr(0, format.find(" : "))).second) << format;
  }
}

TEST(Catalogue, KindRangesByIndex) {
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
    MessageKind expected = i <= 34   ? MessageKind::Fatal
                           : i <= 86 ? MessageKind::Error
                           : i <= 98 ? MessageKind::Warning
                           : i == 99 ? MessageKind::Internal
                                     : MessageKind::Warning;
    EXPECT_EQ(catalogueEntry(i).kind, expected) << i;
  }
}

TEST_F(MessagesTest, EveryIndexMakesItsMessageWithBothArgumentsFilled) {
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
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
  };
  for (const Case &c : cases)
    EXPECT_EQ(makeByIndex(static_cast<int32_t>(c.id), c.first, c.second)->text(), c.expected);
}

TEST_F(MessagesTest, CreationWithTheWrongKindGivesTheInternalError) {
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
    const auto id = static_cast<MessageId>(i);
    const MessageKind kind = catalogueEntry(i).kind;
    const bool fatalKind = kind == MessageKind::Fatal || kind == MessageKind::Internal;
    if (!fatalKind) {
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
  EXPECT_NE(dynamic_cast<const Fatal *>(internal), nullptr);
  EXPECT_EQ(internal->text(), "KOLMA-Internal-900 : Internal error at (kolma : 12)\n");

  const Message *user = makeUserMessage("hello %s");
  EXPECT_EQ(user->index(), 98);
  EXPECT_EQ(user->kind(), MessageKind::User);
  EXPECT_EQ(user->text(), "hello %s\n");
}

TEST_F(MessagesTest, ReportRecordsWarningsAndErrorsAndRaisesTheRest) {
  reportMessage(makeWarning(MessageId::ExtraSourceFileIgnored));
  reportMessage(makeError(MessageId::SyntaxError));
  reportMessage(makeUserMessage("note"));
  EXPECT_EQ(raisedText([] { reportMessage(makeFatal(MessageId::TooManySourceLines)); }),
            "KOLMA-Fatal-041 : Number of source lines exceeds limit\n");
  EXPECT_EQ(raisedText([] { reportMessage(makeInternalError("x", 1)); }),
            "KOLMA-Internal-900 : Internal error at (x : 1)\n");
  MessageManager &manager = messageManager();
  EXPECT_EQ(manager.warningCount(), 1);
  EXPECT_EQ(manager.errorCount(), 1);
  EXPECT_EQ(manager.exitStatus(), 2);
}

TEST_F(MessagesTest, CountsAndExitStatusFollowTheHighestKind) {
  struct Case {
    std::vector<MessageKind> kinds;
    int32_t errors, warnings, status;
  };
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
    std::optional<std::pair<std::string, int32_t>> lineOverride;
    std::string messageFileName;
    std::string expected;
  };
  const std::string text = "KOLMA-Error-240 : Syntax error\n";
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
    EXPECT_EQ(message->sourceLine(), &line);
    EXPECT_EQ(manager.format(*message), c.expected);
  }
}

// The editors' form: "file:line: kind: text [code]", the position chosen as
// in the catalogue form, none without a position; files get mapped paths,
// standard error the real ones.
TEST_F(MessagesTest, GnuFormatOfEveryKind) {
  struct Case {
    Message *(*make)();
    int32_t number;
    std::string expected;
  };
  const Case cases[] = {
      {[] { return makeWarning(MessageId::MacroRedefined, "X"); }, 3,
       "/src/a.mac:3: warning: Macro X redefined [KOLMA-Warning-581]\n"},
      {[] { return makeError(MessageId::UndefExpectsIdentifier); }, 4,
       "/src/a.mac:4: error: '#undef' expect an identifier [KOLMA-Error-288]\n"},
      {[] { return makeFatal(MessageId::CannotOpenIncludeFile, "b.h"); }, 5,
       "/src/a.mac:5: fatal error: Unable to open include file b.h [KOLMA-Fatal-085]\n"},
      {[] { return makeFatal(MessageId::CannotOpenInputFile, "c.mac"); }, 0,
       "fatal error: Unable to open input file c.mac [KOLMA-Fatal-003]\n"},
      {[] { return makeInternalError("kolma", 7); }, 6,
       "internal error: Internal error at (kolma : 7) [KOLMA-Internal-900]\n"},
  };
  int file = 0;
  for (const Case &c : cases) {
    reset();
    resetReproducibleOutput();
    addFilePrefixMapping("/src", "/mapped");
    MessageManager &manager = messageManager();
    FakeLine line(&file, "/src/a.mac", c.number);
    manager.setCurrentLine(&line);
    Message *message = c.make();
    manager.record(message);
    EXPECT_EQ(manager.gnuFormat(*message), c.expected);
    if (c.number > 0 && message->kind() != MessageKind::Internal) {
      EXPECT_EQ(manager.format(*message).substr(0, 14), "/mapped/a.mac ");
    }
  }
  resetReproducibleOutput();
  FakeLine line(&file, "a.mac", 12);
  line.setOverride("renamed.h", 40);
  messageManager().setCurrentLine(&line);
  Message *message = makeError(MessageId::SyntaxError);
  messageManager().record(message);
  EXPECT_EQ(messageManager().gnuFormat(*message),
            "renamed.h:40: error: Syntax error [KOLMA-Error-240]\n");
}

TEST_F(MessagesTest, MessagesAttachToNumberedLinesAndCollectOtherwise) {
  MessageManager &manager = messageManager();
  int file = 0;
  FakeLine numbered(&file, "a.asm", 4);
  FakeLine prologue(&file, "a.asm", 0);

  manager.setCurrentLine(&numbered);
  manager.record(makeWarning(MessageId::IdentifierTooLong));
  manager.record(makeInternalError("t", 2));
  manager.record(makeUserMessage("shown"));
  manager.setCurrentLine(&prologue);
  manager.record(makeError(MessageId::UndefExpectsIdentifier));
  manager.clearCurrentLine();
  Message *loose = makeError(MessageId::UnexpectedEndOfLine);
  manager.record(loose);

  EXPECT_EQ(numbered.attached,
            std::vector<std::string>{"a.asm 4 : KOLMA-Warning-660 : Identifier too long, excess "
                                     "truncated\n"});
  EXPECT_TRUE(prologue.attached.empty());
  EXPECT_EQ(loose->sourceLine(), nullptr);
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
  ::testing::internal::CaptureStderr();
  manager.printAll();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(printed.find("a.asm 3 "), printed.find("a.asm 9 ")) << printed;
  EXPECT_LT(printed.find("b.inc 1 "), printed.find("b.inc 5 ")) << printed;
}

TEST_F(MessagesTest, ErrorFileHeaderMessagesAndTrailer) {
  test::ScratchDirectory scratch;
  const std::string name = scratch.file("err.txt");
  MessageManager &manager = messageManager();
  manager.openErrorFile(name, "/bin/kolma");
  manager.record(makeWarning(MessageId::ExtraSourceFileIgnored));
  manager.record(makeUserMessage("user text"));
  ::testing::internal::CaptureStderr();
  manager.printAll();
  manager.closeErrorFile();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(manager.errorFileOpen());

  const std::regex expected("/bin/kolma ERROR/WARNING MESSAGE " + name +
                            " (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 123][0-9] "
                            "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n"
                            "\n"
                            "ORVANE Macro Preprocessor V2.02\n"
                            "[^\n]+\n"
                            "\n"
                            "KOLMA-Warning-500 : Extra source file ignored\n"
                            "user text\n"
                            "\n"
                            "END OF MESSAGE\n");
  const std::string contents = test::readFile(name);
  EXPECT_TRUE(std::regex_match(contents, expected)) << contents;
}

TEST_F(MessagesTest, ErrorFileWithoutCountedMessagesEndsWithTheTrailerAlone) {
  test::ScratchDirectory scratch;
  const std::string name = scratch.file("err.txt");
  MessageManager &manager = messageManager();
  manager.openErrorFile(name, "kolma");
  manager.record(makeUserMessage("only this"));
  manager.printAll();
  manager.closeErrorFile();
  const std::string contents = test::readFile(name);
  EXPECT_TRUE(contents.ends_with("\n\nonly this\nEND OF MESSAGE\n")) << contents;
}

TEST_F(MessagesTest, ErrorFileFailures) {
  test::ScratchDirectory scratch;
  MessageManager &manager = messageManager();
  const std::string missingDirectory = scratch.file("no/such/err.txt");
  EXPECT_EQ(raisedText([&] { manager.openErrorFile(missingDirectory, "kolma"); }),
            "KOLMA-Fatal-005 : Unable to open error output file " + missingDirectory + "\n");
  const std::string longName(260, 'e');
  EXPECT_EQ(raisedText([&] { manager.openErrorFile(longName, "kolma"); }),
            "KOLMA-Fatal-005 : Unable to open error output file " + longName + "\n");
  EXPECT_FALSE(manager.errorFileOpen());

  const std::string name = scratch.file("err.txt");
  manager.openErrorFile(name, "kolma");
  EXPECT_EQ(raisedText([&] { manager.openErrorFile(name, "kolma"); }),
            "KOLMA-Internal-900 : Internal error at (error : 6)\n");
}

} // namespace
} // namespace kolma
