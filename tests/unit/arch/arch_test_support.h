// Shared helpers of the CPU-description tests: a fixture that starts every
// test with fresh options, description, symbols and messages, and the
// tokens of an operand written as text.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arch/architecture.h"
#include "base/error.h"
#include "symbols/symbol.h"
#include "text/token.h"
#include "text/token_stream.h"

namespace kolma::test {

class ArchTest : public ::testing::Test {
protected:
  void SetUp() override { cleanUp(); }
  void TearDown() override { cleanUp(); }

  // Creates the CPU description that these command-line words select, as
  // the run's options would: -T with its CPU name (16A when absent), -FPU,
  // -Rbe, -Rle and --new-regname-notation.
  static Architecture &build(const std::vector<std::string> &words) {
    static constexpr std::string_view kCpuNames[] = {"6SP", "6S",   "16A", "460",
                                                     "350", "350C", "350X"};
    int32_t cpuId = 2;
    CpuSettings settings;
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "-T" && i + 1 < words.size()) {
        const std::string_view name = words[++i];
        for (int32_t id = 0; id < 7; ++id)
          if (kCpuNames[id] == name)
            cpuId = id;
      }
      settings.fpu |= words[i] == "-FPU";
      // Of two conflicting byte orders the command line keeps the first.
      settings.bigEndian |= words[i] == "-Rbe" && !settings.littleEndian;
      settings.littleEndian |= words[i] == "-Rle" && !settings.bigEndian;
      settings.newRegisterNames |= words[i] == "--new-regname-notation";
    }
    destroyArchitecture();
    createArchitecture(cpuId, settings);
    return currentArchitecture();
  }

  // The tokens of an operand, cut as the macro processor's scanner cuts them.
  static TokenVector operand(std::string_view text) { return scanTokens(text, CodeSingleByte); }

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
    releaseSymbols();
    clearMessages();
    destroyMessageManager();
  }
};

} // namespace kolma::test
