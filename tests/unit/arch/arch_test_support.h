// Shared helpers of the CPU-description tests: a fixture that starts every
// test with fresh options, description, symbols and messages, and the
// tokens of an operand written as text.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/error.h"
#include "app/option.h"
#include "arch/architecture.h"
#include "symbols/symbol.h"
#include "text/token.h"
#include "text/token_stream.h"

namespace kolma::test {

class ArchTest : public ::testing::Test {
protected:
  void SetUp() override { cleanUp(); }
  void TearDown() override { cleanUp(); }

  // Parses the command-line words (no program path) and creates the CPU
  // description they select.
  static Architecture &build(const std::vector<std::string> &words) {
    destroyArchitecture();
    destroyOptions();
    options().parse(words);
    createArchitecture(options().cpuId());
    return currentArchitecture();
  }

  // The tokens of an operand, cut as the macro processor's scanner cuts them.
  static TokenVector operand(std::string_view text) { return scanTokens(text, kCharsetNone); }

  // The kind of the message a call raises; nothing when it raises none.
  template <typename Call> static std::optional<MessageKind> raisedKind(Call &&call) {
    try {
      call();
    } catch (const RaisedMessage &raised) {
      return raised.message->kind();
    }
    return std::nullopt;
  }

private:
  static void cleanUp() {
    destroyArchitecture();
    destroyOptions();
    releaseSymbols();
    clearMessages();
    destroyMessageManager();
  }
};

} // namespace kolma::test
