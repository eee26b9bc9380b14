/*
 * Runs the application's outer layers in-process and checks what they leave behind: the handlers
 * around a run's steps, the entry point that wraps a whole run, and the run itself. Results are
 * read back from the shared message manager, options and application objects, so tests that run
 * several times call exitCleanUp in between. The statuses expected here are 0 for a run with
 * nothing worse than warnings, 2 after a recorded error, 3 after a fatal and 4 after an internal
 * error.
 */
#include "app/kolma.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "app/option.h"
#include "base/error.h"
#include "base/platform.h"
#include "test_support.h"

namespace kolma {
namespace {

using test::AppTest;

// What the run's handlers make of each kind of escaping exception.
TEST_F(AppTest, HandlersRecordWhatEscapesTheSteps) {
  struct Case {
    std::function<bool()> steps;
    // What runUnderHandlers must return: the steps' own result if they return normally, and true
    // when a handled exception ended them.
    bool goesOn;
    std::string printed;
    int32_t status;
  };
  // An error, warning or user message that escapes as an exception is not printed as itself; the
  // rows expect this internal error and status 4 instead.
  const std::string internal = "KOLMA-Internal-900 : Internal error at (kolma : 1)\n";
  const Case cases[] = {
      {[] { return false; }, false, "", 0},
      {[] { return true; }, true, "", 0},
      {[]() -> bool { raiseFatal(MessageId::SourceFileMissing); }, true,
       "KOLMA-Fatal-012 : Source file not specified\n", 3},
      {[]() -> bool { raiseInternal("text", 4); }, true,
       "KOLMA-Internal-900 : Internal error at (text : 4)\n", 4},
      {[]() -> bool { raiseError(MessageId::SyntaxError); }, true, internal, 4},
      {[]() -> bool { raiseWarning(MessageId::ExtraSourceFileIgnored); }, true, internal, 4},
      {[]() -> bool { raise(makeUserMessage("escaped")); }, true, internal, 4},
      {[]() -> bool { throw std::bad_alloc(); }, true, "KOLMA-Fatal-042 : Out of memory\n", 3},
  };
  for (const Case &c : cases) {
    exitCleanUp();
    EXPECT_EQ(runUnderHandlers(c.steps), c.goesOn);
    std::string printed;
    messageManager().collect(printed);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(messageManager().exitStatus(), c.status);
  }
}

TEST_F(AppTest, HandlersLetOtherExceptionsThrough) {
  EXPECT_THROW(runUnderHandlers([]() -> bool { throw std::runtime_error("x"); }),
               std::runtime_error);
  // An exception the handlers let through records nothing, so the status stays 0.
  EXPECT_EQ(messageManager().exitStatus(), 0);
}

// A fatal raised while a line is current keeps that line.
TEST_F(AppTest, HandledFatalKeepsTheCurrentLine) {
  int file = 0;
  test::FakeLine line(&file, "a.asm", 3);
  messageManager().setCurrentLine(&line);
  runUnderHandlers([]() -> bool { raiseFatal(MessageId::LineTooLong); });
  EXPECT_EQ(line.attached,
            std::vector<std::string>{"a.asm 3 : KOLMA-Fatal-040 : Total number of characters in "
                                     "the line exceeds maximum limit\n"});
}

TEST_F(AppTest, EntryPointReturnsTheRunStatusAndCleansUp) {
  const int32_t status = runEntryPoint({"kolma", "x"}, [](const std::vector<std::string> &args) {
    EXPECT_EQ(args, (std::vector<std::string>{"kolma", "x"}));
    messageManager().record(makeError(MessageId::SyntaxError));
    options().appendRuntimeText("seen");
    return messageManager().exitStatus();
  });
  EXPECT_EQ(status, 2);
  // Both were filled inside the body, so zero and empty here show that the clean-up ran, while the
  // returned 2 shows that the status was taken before it.
  EXPECT_EQ(messageManager().errorCount(), 0);
  EXPECT_EQ(options().runtimeText(), "");
}

TEST_F(AppTest, EntryPointTurnsAnUnknownExceptionIntoStatus3) {
  ::testing::internal::CaptureStderr();
  // An int is not derived from std::exception, so only a catch-all handler can turn it into a
  // status.
  const int32_t status =
      runEntryPoint({"kolma"}, [](const std::vector<std::string> &) -> int32_t { throw 42; });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "KOLMA-Fatal-401 : Unknown exception\n");
  EXPECT_EQ(status, 3);
}

// The out-of-memory handler gives back the reserve and raises the standard
// exception every time it is called.
TEST_F(AppTest, OutOfMemoryHandlerRaisesBadAlloc) {
  runEntryPoint({"kolma"}, [](const std::vector<std::string> &) {
    // The handler is fetched inside the body because it is installed only for the length of the
    // run; the last check expects none afterwards.
    const std::new_handler handler = std::get_new_handler();
    EXPECT_NE(handler, nullptr);
    EXPECT_THROW(handler(), std::bad_alloc);
    EXPECT_THROW(handler(), std::bad_alloc);
    return 0;
  });
  EXPECT_EQ(std::get_new_handler(), nullptr);
}

TEST_F(AppTest, RunWithoutArgumentsPrintsTheUsage) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(application().run({"kolma"}), 0);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(printed.starts_with("ORVANE Macro Preprocessor V2.02\n")) << printed;
  EXPECT_TRUE(printed.ends_with("\n\nusage  :  kolma [option ...] [file] [option ...]\n"))
      << printed;
  EXPECT_EQ(options().runtimeText(), "kolma");
}

TEST_F(AppTest, ReadingRecordsTheFullSourcePath) {
  test::ScratchDirectory scratch;
  const std::string source = scratch.write("a.s", "nop\n");
  EXPECT_EQ(application().run({"kolma", "-$", source}), 0);
  EXPECT_EQ(application().sourcePath(), source);

  exitCleanUp();
  const std::string relative = std::filesystem::relative(source).string();
  ASSERT_FALSE(platform::isAbsolutePath(relative));
  EXPECT_EQ(application().run({"kolma", "-$", relative}), 0);
  // A relative path is completed by plain joining, so any ".." in it stays as written.
  EXPECT_EQ(application().sourcePath(), platform::currentDirectory() + "/" + relative);
}

TEST_F(AppTest, StatusFollowsTheWorstMessage) {
  test::ScratchDirectory scratch;
  const std::string source = scratch.write("a.s", "nop\n");
  struct Case {
    std::vector<std::string> args;
    int32_t status;
  };
  // Repeating -V or -g only records a duplicate warning, which leaves the status at 0; the missing
  // source and the unknown -Q end in 3.
  const Case cases[] = {
      {{"kolma", "-$", source}, 0},
      {{"kolma", "-$", "-V", "-V"}, 0},
      {{"kolma", "-$", source, "-g", "-g"}, 0},
      {{"kolma", "-$", scratch.file("missing.s")}, 3},
      {{"kolma", "-$", "-Q"}, 3},
  };
  for (const Case &c : cases) {
    exitCleanUp();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(application().run(c.args), c.status) << c.args.back();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
  }
}

} // namespace
} // namespace kolma
