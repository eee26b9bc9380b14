// Shared helpers of the app unit tests: a fixture that resets the
// process-wide objects, and the helpers of every layer's suites.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kolma.h"
#include "app/option.h"
#include "base/error.h"
#include "support/test_support.h"

namespace kolma::test {

// Every test starts and ends with the process-wide objects reset.
class AppTest : public ::testing::Test {
protected:
  void SetUp() override { exitCleanUp(); }
  void TearDown() override { exitCleanUp(); }
};

} // namespace kolma::test
