// Shared helpers of the app unit tests: a fake source line for messages, a
// fixture that resets the process-wide objects, and a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/error.h"
#include "app/kolma.h"
#include "app/option.h"

namespace kolma::test {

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
class AppTest : public ::testing::Test {
protected:
  void SetUp() override { exitCleanUp(); }
  void TearDown() override { exitCleanUp(); }
};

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
  std::string write(const std::string &name, const std::string &contents) const;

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
std::string readFile(const std::string &name);

} // namespace kolma::test
