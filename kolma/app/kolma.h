// The run sequence of kolma: options, CPU description, error and list
// files, reading, the two passes, the writers and the final diagnostics.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/files_read.h"
#include "base/reproducible.h"
#include "output/listing_writer.h"
#include "output/writer.h"
#include "pass/pass_settings.h"

namespace kolma {

class Message;
class StandardOutputBuffer;
class Text;

enum ExitStatus : int32_t { ExitOk = 0, ExitError = 2, ExitFatal = 3, ExitInternal = 4 };

class Application {
public:
  Application();
  ~Application();
  Application(const Application &) = delete;
  Application &operator=(const Application &) = delete;

  // One run over the command-line words (element 0 is the program path);
  // returns the exit status.
  int32_t run(const std::vector<std::string> &args);

  Text &text() { return *text_; }
  int32_t sourceLineCount() const { return sourceLineCount_; }
  // The full path of the main source, recorded when it is read.
  const std::string &sourcePath() const { return sourcePath_; }

private:
  // run() with standard output's buffer in place.
  int32_t runSteps(const std::vector<std::string> &args);
  // The run from the command line to the processed source; false when the run ends after the
  // version banner without its finishing step.
  bool process(const std::vector<std::string> &arguments);
  void parseCommandLine(const std::vector<std::string> &arguments);
  void setOutputDate();
  void openListFile();
  void readSource();
  void preprocess();
  void macroProcess();
  void endPass();
  void refuseInputsAsOutputs();
  void writeOutput();
  void makeDependencyRules();
  void writeDependencies();
  void removeStaleDependencies();
  void finish();
  void chooseStandardErrorForm();
  static bool colourDiagnostics();
  void writeList();
  // Flushes standard output; a failure is recorded as a fatal message with
  // the system's reason for the first failed write, which is returned (none
  // when standard output is fine).
  const Message *checkStandardOutput();
  // The error test applied between steps: anything worse than a warning.
  bool failed() const;

  std::unique_ptr<Text> text_;
  // The files the run read: the option files, the source and its
  // includes. Outputs refuse to replace them; the dependency rule lists
  // them.
  FilesRead filesRead_;
  // How paths and the date are written into the outputs (--file-prefix-map,
  // SOURCE_DATE_EPOCH).
  ReproducibleOutput reproducible_;
  // Standard output's buffer during run(): it keeps the reason of the first
  // failed write.
  const StandardOutputBuffer *standardOutput_ = nullptr;
  int32_t sourceLineCount_ = 0;
  std::string programPath_;
  std::string sourcePath_;
  // Made at the start of the run, opened after the error file, written at
  // finish. Its header shows the messages of the option phase, then those
  // of lines numbered 0 or less.
  ListingWriter listWriter_;
  PassSettings passSettings_;
  // The processed source, made before the '?' pass: without a list file it
  // is opened beside its final name then and takes the lines the pass is
  // done with; completed by writeOutput() after a successful run, dropped
  // at finish otherwise.
  std::unique_ptr<AssemblerWriter> output_;
  // --dependencies once the command line passed its checks, its rules once
  // every input is known, and whether this run wrote it.
  std::string dependencyFile_;
  std::string dependencyRules_;
  bool dependencyWritten_ = false;
};

Application &application();
// Releases every process-wide object of the run.
void exitCleanUp();

// Prints the title and notice lines and an empty line to standard output.
void printBanner();

// Runs steps under the run's handlers: a raised fatal or internal message is
// recorded, any other raised message is replaced by an internal error, an
// out-of-memory exception becomes Fatal 042; anything else propagates.
// Returns the steps' result, or true when a handler recorded a failure.
bool runUnderHandlers(const std::function<bool()> &steps);

using RunFunction = std::function<int32_t(const std::vector<std::string> &)>;
// The process entry: locale, memory reserve with its out-of-memory handler,
// the run, the exit clean-up. An exception that escapes the run prints
// "KOLMA-Fatal-401 : Unknown exception" and gives status 3.
int32_t runEntryPoint(const std::vector<std::string> &args, const RunFunction &run);

} // namespace kolma
