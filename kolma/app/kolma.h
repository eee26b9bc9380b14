// The run sequence of kolma: options, CPU description, reading, the two
// passes, the writers and the final diagnostics.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kolma {

class Text;

enum ExitStatus : int32_t { ExitOk = 0, ExitError = 2, ExitFatal = 3, ExitInternal = 4 };

class Application {
public:
  Application();
  ~Application();

  int32_t run(const std::vector<std::string>& args);

  Text& text() { return *text_; }
  int32_t sourceLineCount() const { return sourceLineCount_; }

private:
  std::unique_ptr<Text> text_;
  int32_t sourceLineCount_ = 0;
};

Application& application();
// Releases every process-wide object of the run.
void exitCleanUp();

} // namespace kolma
