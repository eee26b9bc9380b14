// Shared helpers of the text-layer unit tests: a fixture that starts every
// test with empty registries and a fresh message manager, and checks for
// raised messages.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "text/text.h"
#include "text/token.h"

namespace kolma::test {

class TextFixture : public ::testing::Test {
protected:
  void SetUp() override { resetAll(); }
  void TearDown() override { resetAll(); }

  static void resetAll() {
    destroyMessageManager();
    clearMessages();
    clearTextRegistries();
    clearTokens();
  }
};

// Runs `action` and returns the message it raised (null when none).
inline Message *raisedBy(const std::function<void()> &action) {
  try {
    action();
  } catch (const RaisedMessage &raised) {
    return raised.message;
  }
  return nullptr;
}

// True when `action` raises an internal error of the module.
inline bool raisesInternal(const std::function<void()> &action, std::string_view module) {
  Message *message = raisedBy(action);
  return message != nullptr && message->index() == static_cast<int32_t>(MessageId::InternalError) &&
         message->firstArgument() == module;
}

inline bool raises(const std::function<void()> &action, MessageId id) {
  Message *message = raisedBy(action);
  return message != nullptr && message->index() == static_cast<int32_t>(id);
}

} // namespace kolma::test
