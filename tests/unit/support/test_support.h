// Helpers shared by the suites of the layers: tokens from text, and
// catching the message a call raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "text/token.h"
#include "text/token_stream.h"

namespace kolma::testing {

// The tokens a TextScanner cuts from the text (comments recognised).
inline TokenVector tokensOf(const std::string &text) {
  StringSource source(text);
  TextScanner scanner(source, CodeSingleByte);
  TokenVector tokens;
  for (const Token *token = scanner.next(); token != nullptr; token = scanner.next())
    tokens.push_back(token);
  return tokens;
}

// The tokens a plain TokenScanner cuts from the text (";" is one token).
inline TokenVector plainTokensOf(const std::string &text) {
  return scanTokens(text, CodeSingleByte);
}

inline std::string textOf(const TokenVector &tokens) {
  std::string text;
  for (const Token *token : tokens)
    text += token->text();
  return text;
}

// What a call raised: the message's catalogue index and kind.
struct Raised {
  int32_t index;
  MessageKind kind;
  std::string first;
};

template <class Call> std::optional<Raised> raisedBy(Call &&call) {
  try {
    std::forward<Call>(call)();
  } catch (const RaisedMessage &raised) {
    return Raised{raised.message->index(), raised.message->kind(), raised.message->firstArgument()};
  }
  return std::nullopt;
}

inline int32_t indexOf(MessageId id) { return static_cast<int32_t>(id); }

} // namespace kolma::testing

namespace kolma::test {

// The forms of output/ for the suites of the layers below it: the
// catalogue form on standard error, and an error file that keeps nothing
// (so that a suite sees what an open error file changes).
class CatalogueOnStandardError final : public DiagnosticConsumer {
public:
  void handle(const Diagnostic &diagnostic) override {
    if (diagnostic.kind != MessageKind::User)
      std::cerr << catalogueLine(diagnostic, ReproducibleOutput::asIs());
  }
  Message *finish(const DiagnosticTotals &) override { return nullptr; }
};

class DiscardingErrorFile final : public DiagnosticConsumer {
public:
  void handle(const Diagnostic &) override {}
  Message *finish(const DiagnosticTotals &) override { return nullptr; }
};

inline void printCatalogueOnStandardError() {
  messageManager().setStandardError(std::make_unique<CatalogueOnStandardError>(), false);
}

inline void openDiscardingErrorFile() {
  messageManager().setErrorFileOpener(
      [](const std::string &, const std::string &) -> std::unique_ptr<DiagnosticConsumer> {
        return std::make_unique<DiscardingErrorFile>();
      });
  messageManager().openErrorFile("unwritten.err", "kolma");
}

// A source line as the diagnostics see it.
class FakeLine : public MessageLine {
public:
  FakeLine(const void *file, std::string name, int32_t number)
      : file_(file), name_(std::move(name)), number_(number) {}

  int32_t lineNumber() const override { return number_; }
  const void *sourceFileIdentity() const override { return file_; }
  std::string displayFileName() const override { return name_; }
  bool lineOverride(std::string &fileName, int32_t &number) const override {
    if (!override_)
      return false;
    fileName = override_->first;
    number = override_->second;
    return true;
  }
  void attachMessage(const std::string &text) override { attached.push_back(text); }

  void setOverride(std::string fileName, int32_t number) {
    override_ = std::pair(std::move(fileName), number);
  }

  std::vector<std::string> attached;

private:
  const void *file_;
  std::string name_;
  int32_t number_;
  std::optional<std::pair<std::string, int32_t>> override_;
};

// Every test starts and ends with fresh process-wide objects.
// A directory of its own for a test, removed afterwards.
class ScratchDirectory {
public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kolma-app-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory &) = delete;
  ScratchDirectory &operator=(const ScratchDirectory &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  // Writes a file and returns its full name.
  std::string write(const std::string &name, const std::string &contents) const {
    const std::string full = file(name);
    std::ofstream out(full, std::ios::binary);
    out << contents;
    return full;
  }

private:
  std::string path_;
};

// The raised message of a call that must raise, as its text; empty when the
// call raised nothing.
template <typename Call> std::string raisedText(Call &&call) {
  try {
    call();
  } catch (const RaisedMessage &raised) {
    return raised.message->text();
  }
  return {};
}

// The file's whole contents.
inline std::string readFile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Every test starts and ends with no message and no message manager.
class MessagesTest : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  static void reset() {
    clearMessages();
    destroyMessageManager();
  }
};

} // namespace kolma::test
