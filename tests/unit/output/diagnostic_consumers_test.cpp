// The forms diagnostics are rendered in: one table of diagnostics with the
// text each form gives them, the error file's header and trailer, colours,
// and the message manager choosing where messages go.
#include "output/diagnostic_consumers.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "base/error.h"
#include "base/files_read.h"
#include "base/reproducible.h"
#include "support/test_support.h"

namespace kolma {
namespace {

using test::FakeLine;
using test::MessagesTest;
using test::raisedText;

// The error file's lines after its five header lines, without the trailer.
std::string errorFileBody(const std::string &contents) {
  size_t at = 0;
  for (int line = 0; line < 5 && at != std::string::npos; ++line)
    at = contents.find('\n', at) + 1;
  const size_t trailer = contents.rfind("END OF MESSAGE\n");
  return contents.substr(at, trailer - at);
}

// The results array of a SARIF log, without its brackets.
std::string sarifResults(const std::string &log) {
  const std::string start = "\"results\":[";
  const size_t from = log.find(start) + start.size();
  const size_t to = log.rfind("]}]}");
  return log.substr(from, to - from);
}

DiagnosticNote note(std::string file, int32_t line, std::string text) {
  return {DiagnosticLocation{std::move(file), line}, std::move(text)};
}

class DiagnosticConsumersTest : public MessagesTest {
protected:
  // The error file's form as a run makes it, with the files the run read.
  ErrorFileOpener errorFileOpener() {
    return [this](const std::string &fileName, const std::string &programPath) {
      return openErrorFileConsumer(fileName, programPath, inputs_, names_);
    };
  }

  FilesRead inputs_;
  ReproducibleOutput names_;
};

TEST_F(DiagnosticConsumersTest, EachFormOfEachDiagnostic) {
  struct Case {
    std::string name;
    Diagnostic diagnostic;
    std::string catalogue, errorFile, gnu, sarif;
  };
  Diagnostic warning{MessageKind::Warning,
                     94,
                     "KOLMA-Warning-581",
                     "Macro X redefined",
                     DiagnosticLocation{"/src/a.mac", 3},
                     "",
                     {},
                     std::nullopt};
  Diagnostic inMacro{MessageKind::Error,
                     35,
                     "KOLMA-Error-240",
                     "Syntax error",
                     DiagnosticLocation{"/src/a.mac", 7},
                     "",
                     {note("/src/inc.mac", 2, "in macro 'INNER'"),
                      note("/src/inc.mac", 5, "expanded from macro 'OUTER'")},
                     std::nullopt};
  Diagnostic noPlace{MessageKind::Fatal,
                     2,
                     "KOLMA-Fatal-003",
                     "Unable to open input file b\"c",
                     std::nullopt,
                     "No such file or directory",
                     {},
                     std::nullopt};
  Diagnostic hint{MessageKind::Fatal,
                  0,
                  "KOLMA-Fatal-001",
                  "Invalid option '--hlep'",
                  std::nullopt,
                  "",
                  {{std::nullopt, "did you mean '--help'?"}},
                  std::nullopt};
  Diagnostic internal{MessageKind::Internal,
                      99,
                      "KOLMA-Internal-900",
                      "Internal error at (kolma : 7)",
                      std::nullopt,
                      "",
                      {},
                      std::nullopt};
  Diagnostic lineZero{MessageKind::Error,
                      47,
                      "KOLMA-Error-285",
                      "#error : a : b",
                      DiagnosticLocation{"x y.h", 0},
                      "",
                      {},
                      std::nullopt};
  Diagnostic user{MessageKind::User, 98, "", "said so",
                  std::nullopt,      "", {}, DiagnosticLocation{"/src/a.mac", 4}};
  Diagnostic fromOptionFile{MessageKind::Warning,
                            88,
                            "KOLMA-Warning-501",
                            "Duplicate options '-o' have been specified, only the first option is "
                            "valid",
                            std::nullopt,
                            "",
                            {},
                            DiagnosticLocation{"opts.txt", 3}};
  const Case cases[] = {
      {"warning with a position", warning, "/src/a.mac 3 : KOLMA-Warning-581 : Macro X redefined\n",
       "/mapped/a.mac 3 : KOLMA-Warning-581 : Macro X redefined\n",
       "/src/a.mac:3: warning: Macro X redefined [KOLMA-Warning-581]\n",
       "\n    {\"ruleId\":\"KOLMA-Warning-581\",\"ruleIndex\":94,\"level\":\"warning\","
       "\"message\":{\"text\":\"Macro X redefined\"},\"locations\":[{\"physicalLocation\":"
       "{\"artifactLocation\":{\"uri\":\"file:///src/a.mac\"},\"region\":{\"startLine\":3}}}]}"},
      {"error with a macro backtrace", inMacro, "/src/a.mac 7 : KOLMA-Error-240 : Syntax error\n",
       "/mapped/a.mac 7 : KOLMA-Error-240 : Syntax error\n",
       "/src/a.mac:7: error: Syntax error [KOLMA-Error-240]\n"
       "/src/inc.mac:2: note: in macro 'INNER'\n"
       "/src/inc.mac:5: note: expanded from macro 'OUTER'\n",
       "\n    {\"ruleId\":\"KOLMA-Error-240\",\"ruleIndex\":35,\"level\":\"error\","
       "\"message\":{\"text\":\"Syntax error\"},\"locations\":[{\"physicalLocation\":"
       "{\"artifactLocation\":{\"uri\":\"file:///src/a.mac\"},\"region\":{\"startLine\":7}}}],"
       "\"relatedLocations\":[{\"id\":0,\"physicalLocation\":{\"artifactLocation\":{\"uri\":"
       "\"file:///src/inc.mac\"},\"region\":{\"startLine\":2}},\"message\":{\"text\":"
       "\"in macro 'INNER'\"}},{\"id\":1,\"physicalLocation\":{\"artifactLocation\":{\"uri\":"
       "\"file:///src/inc.mac\"},\"region\":{\"startLine\":5}},\"message\":{\"text\":"
       "\"expanded from macro 'OUTER'\"}}]}"},
      {"fatal error with a reason and no position", noPlace,
       "KOLMA-Fatal-003 : Unable to open input file b\"c\n",
       "KOLMA-Fatal-003 : Unable to open input file b\"c\n",
       "kolma: fatal error: Unable to open input file b\"c: No such file or directory "
       "[KOLMA-Fatal-003]\n",
       "\n    {\"ruleId\":\"KOLMA-Fatal-003\",\"ruleIndex\":2,\"level\":\"error\","
       "\"message\":{\"text\":\"Unable to open input file b\\\"c: No such file or directory\"}}"},
      {"option hint", hint, "KOLMA-Fatal-001 : Invalid option '--hlep'\n",
       "KOLMA-Fatal-001 : Invalid option '--hlep'\n",
       "kolma: fatal error: Invalid option '--hlep' [KOLMA-Fatal-001]\n"
       "kolma: note: did you mean '--help'?\n",
       "\n    {\"ruleId\":\"KOLMA-Fatal-001\",\"ruleIndex\":0,\"level\":\"error\","
       "\"message\":{\"text\":\"Invalid option '--hlep'\"},\"relatedLocations\":[{\"id\":0,"
       "\"message\":{\"text\":\"did you mean '--help'?\"}}]}"},
      {"internal error", internal, "KOLMA-Internal-900 : Internal error at (kolma : 7)\n",
       "KOLMA-Internal-900 : Internal error at (kolma : 7)\n",
       "kolma: internal error: Internal error at (kolma : 7) [KOLMA-Internal-900]\n",
       "\n    {\"ruleId\":\"KOLMA-Internal-900\",\"ruleIndex\":99,\"level\":\"error\","
       "\"message\":{\"text\":\"Internal error at (kolma : 7)\"}}"},
      {"#line 0 position", lineZero, "x y.h 0 : KOLMA-Error-285 : #error : a : b\n",
       "x y.h 0 : KOLMA-Error-285 : #error : a : b\n",
       "x y.h:0: error: #error : a : b [KOLMA-Error-285]\n",
       "\n    {\"ruleId\":\"KOLMA-Error-285\",\"ruleIndex\":47,\"level\":\"error\","
       "\"message\":{\"text\":\"#error : a : b\"},\"locations\":[{\"physicalLocation\":"
       "{\"artifactLocation\":{\"uri\":\"x%20y.h\"}}}]}"},
      {"user message", user, "", "said so\n", "",
       "\n    {\"ruleId\":\"KOLMA-msg_stderr\",\"ruleIndex\":105,\"level\":\"note\","
       "\"message\":{\"text\":\"said so\"},\"locations\":[{\"physicalLocation\":"
       "{\"artifactLocation\":{\"uri\":\"file:///src/a.mac\"},\"region\":{\"startLine\":4}}}]}"},
      {"warning from an option file", fromOptionFile,
       "KOLMA-Warning-501 : Duplicate options '-o' have been specified, only the first option is "
       "valid\n",
       "KOLMA-Warning-501 : Duplicate options '-o' have been specified, only the first option is "
       "valid\n",
       "opts.txt:3: warning: Duplicate options '-o' have been specified, only the first option is "
       "valid [KOLMA-Warning-501]\n",
       "\n    {\"ruleId\":\"KOLMA-Warning-501\",\"ruleIndex\":88,\"level\":\"warning\","
       "\"message\":{\"text\":\"Duplicate options '-o' have been specified, only the first "
       "option is valid\"},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":"
       "{\"uri\":\"opts.txt\"},\"region\":{\"startLine\":3}}}]}"},
  };
  test::ScratchDirectory scratch;
  names_.addFilePrefixMapping("/src", "/mapped");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream catalogue, gnu, sarif;
    const auto catalogueForm = makeCatalogueConsumer(catalogue);
    const auto gnuForm = makeGnuConsumer(gnu);
    const auto sarifForm = makeSarifConsumer(sarif);
    const std::string name = scratch.file("err.txt");
    const auto errorFile = openErrorFileConsumer(name, "kolma", inputs_, names_);
    for (DiagnosticConsumer *form :
         {catalogueForm.get(), gnuForm.get(), sarifForm.get(), errorFile.get()}) {
      form->begin();
      form->handle(c.diagnostic);
      EXPECT_EQ(form->finish({}), nullptr);
    }
    EXPECT_EQ(catalogue.str(), c.catalogue);
    EXPECT_EQ(errorFileBody(test::readFile(name)), c.errorFile);
    EXPECT_EQ(gnu.str(), c.gnu);
    EXPECT_EQ(sarifResults(sarif.str()), c.sarif);
  }
}

// gcc's colours: the position bold, errors red, warnings magenta, notes
// cyan; each switched off after its part.
TEST_F(DiagnosticConsumersTest, GnuColours) {
  Diagnostic diagnostic{MessageKind::Warning,
                        94,
                        "KOLMA-Warning-581",
                        "Macro X redefined",
                        DiagnosticLocation{"a.mac", 3},
                        "",
                        {note("b.mac", 1, "in macro 'M'")},
                        std::nullopt};
  std::ostringstream out;
  const auto colours = makeGnuConsumer(out, {.colour = true});
  colours->handle(diagnostic);
  colours->finish({});
  EXPECT_EQ(out.str(), "\033[01m\033[Ka.mac:3:\033[m\033[K \033[01;35m\033[Kwarning:\033[m\033[K "
                       "Macro X redefined [KOLMA-Warning-581]\n"
                       "\033[01m\033[Kb.mac:1:\033[m\033[K \033[01;36m\033[Knote:\033[m\033[K "
                       "in macro 'M'\n");
  diagnostic.kind = MessageKind::Fatal;
  diagnostic.location.reset();
  diagnostic.notes.clear();
  std::ostringstream fatal;
  const auto fatalColours = makeGnuConsumer(fatal, {.colour = true});
  fatalColours->handle(diagnostic);
  fatalColours->finish({});
  EXPECT_EQ(fatal.str(),
            "\033[01m\033[Kkolma:\033[m\033[K \033[01;31m\033[Kfatal error:\033[m\033[K "
            "Macro X redefined [KOLMA-Warning-581]\n");
}

// The log is UTF-8 whatever the names hold; control characters are escaped.
TEST_F(DiagnosticConsumersTest, SarifTextsAreValidJsonStrings) {
  Diagnostic diagnostic{MessageKind::Error,
                        35,
                        "KOLMA-Error-240",
                        "a\xff\tb\x01\xc3\xa9",
                        DiagnosticLocation{"\xe6\x97\xa5.mac", 1},
                        "",
                        {},
                        std::nullopt};
  std::ostringstream out;
  const auto form = makeSarifConsumer(out);
  form->handle(diagnostic);
  form->finish({});
  EXPECT_NE(out.str().find("\"text\":\"a\xEF\xBF\xBD\\tb\\u0001\xc3\xa9\""), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("\"uri\":\"%E6%97%A5.mac\""), std::string::npos) << out.str();
  // One rule per catalogue row, in index order.
  EXPECT_NE(out.str().find("{\"id\":\"KOLMA-Fatal-001\",\"shortDescription\":{\"text\":"
                           "\"Invalid option '%s'\"},\"defaultConfiguration\":{\"level\":"
                           "\"error\"}}"),
            std::string::npos);
  EXPECT_NE(out.str().find("{\"name\":\"kolma\",\"version\":\"2.02\""), std::string::npos);
}

// The catalogue form shows nothing on standard error while the error file
// is open; the gnu form shows the messages in both places.
TEST_F(DiagnosticConsumersTest, StandardErrorBesideTheErrorFile) {
  for (const bool alongside : {false, true}) {
    reset();
    test::ScratchDirectory scratch;
    MessageManager &manager = messageManager();
    manager.setErrorFileOpener(errorFileOpener());
    std::ostringstream shown;
    manager.setStandardError(alongside ? makeGnuConsumer(shown) : makeCatalogueConsumer(shown),
                             alongside);
    manager.openErrorFile(scratch.file("err.txt"), "kolma");
    manager.record(makeWarning(MessageId::ExtraSourceFileIgnored));
    manager.printAll();
    manager.closeErrorFile();
    manager.finishStandardError();
    EXPECT_EQ(shown.str(),
              alongside ? "kolma: warning: Extra source file ignored [KOLMA-Warning-500]\n" : "");
    EXPECT_EQ(errorFileBody(test::readFile(scratch.file("err.txt"))),
              "KOLMA-Warning-500 : Extra source file ignored\n\n");
  }
}

TEST_F(DiagnosticConsumersTest, ErrorFileHeaderMessagesAndTrailer) {
  test::ScratchDirectory scratch;
  const std::string name = scratch.file("err.txt");
  MessageManager &manager = messageManager();
  manager.setErrorFileOpener(errorFileOpener());
  test::printCatalogueOnStandardError();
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

TEST_F(DiagnosticConsumersTest, ErrorFileWithoutCountedMessagesEndsWithTheTrailerAlone) {
  test::ScratchDirectory scratch;
  const std::string name = scratch.file("err.txt");
  MessageManager &manager = messageManager();
  manager.setErrorFileOpener(errorFileOpener());
  manager.openErrorFile(name, "kolma");
  manager.record(makeUserMessage("only this"));
  manager.printAll();
  manager.closeErrorFile();
  const std::string contents = test::readFile(name);
  EXPECT_TRUE(contents.ends_with("\n\nonly this\nEND OF MESSAGE\n")) << contents;
}

// The catalogue text stays; the reason travels with the message.
TEST_F(DiagnosticConsumersTest, ErrorFileFailures) {
  test::ScratchDirectory scratch;
  MessageManager &manager = messageManager();
  manager.setErrorFileOpener(errorFileOpener());
  const std::string missingDirectory = scratch.file("no/such/err.txt");
  EXPECT_EQ(raisedText([&] { manager.openErrorFile(missingDirectory, "kolma"); }),
            "KOLMA-Fatal-005 : Unable to open error output file " + missingDirectory + "\n");
  try {
    manager.openErrorFile(missingDirectory, "kolma");
    ADD_FAILURE() << "not raised";
  } catch (const RaisedMessage &raised) {
    EXPECT_EQ(raised.message->reason(), "No such file or directory");
  }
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
