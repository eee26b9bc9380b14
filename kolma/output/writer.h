// The writers of the processed source: the AssemblerWriter writes the text
// store after both passes, headed by two comment lines; under -g a
// DebugInfoWriter puts assembler `file` and `line` directives before the
// lines so that the assembler knows where each line came from.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "base/output_file.h"
#include "base/reproducible.h"
#include "text/text.h"

namespace kolma {

class DebugInfoWriter;

// Base of the output writers (the processed source, the list file).
class Writer {
public:
  Writer() = default;
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;
  virtual ~Writer();
  // Writes the whole file from the text store.
  virtual void write(Text &text) = 0;
  // Creates the file.
  virtual void open(const std::string &name) = 0;
};

// Writes either all at once (write) or as the lines are finished: after
// startEarly(), the text's lines are handed over with takeLine() while the
// last pass runs, and write() adds the rest and ends the file.
class AssemblerWriter : public Writer, public LineSink {
public:
  // The file to write, whether debug directives go with the lines (-g), the
  // files the run read (see OutputFile) and how paths are written.
  AssemblerWriter(std::string fileName, bool debug, const FilesRead &inputs,
                  const ReproducibleOutput &names);
  ~AssemblerWriter() override;
  // Opens the output file unless it is open, writes the text's lines and
  // closes it.
  void write(Text &text) override;
  // A name over 259 characters or a file that cannot be created raises
  // Fatal 004.
  void open(const std::string &name) override;
  // Opens the file for lines handed over before the end of the pass: true
  // when it could be created beside its final name. A file written in
  // place (a device, a FIFO, a file of several links) is not opened early,
  // since a failed run must not have written into it; nor is one that
  // cannot be created, whose message comes when write() opens it after a
  // complete pass.
  bool startEarly();
  void takeLine(const LineBuffer &line) override;

private:
  void writeHeader();
  void flushText();
  // Closes the file and gives it its final name; a failed write or rename
  // raises Fatal 004 and a name that is one of the run's input files Fatal
  // 010, leaving no file behind.
  void commit();

  std::string fileName_;
  bool debug_;
  const ReproducibleOutput &names_;
  OutputFile out_;
  std::unique_ptr<DebugInfoWriter> debugInfo_; // under -g, while open
  static constexpr size_t kPendingBytes = 64 * 1024;
  std::string pendingText_; // line texts not yet given to the stream
};

// Traces the include stack in `file` directives and marks line numbers in
// `line` directives.
class DebugInfoWriter {
public:
  // File names are written through `names` (the run's --file-prefix-map).
  explicit DebugInfoWriter(std::ostream &target,
                           const ReproducibleOutput &names = ReproducibleOutput::asIs())
      : target_(target), names_(names) {}
  DebugInfoWriter(const DebugInfoWriter &) = delete;
  DebugInfoWriter &operator=(const DebugInfoWriter &) = delete;
  virtual ~DebugInfoWriter();

  // Directives due before the line is written.
  void beforeLine(const LineBuffer &line);
  // After the last line: back out of the includes to the main source.
  void finish();
  void writeFileDirective(const SourceFile &file);
  void writeLineDirective(const LineBuffer &line);

  SourceFile *currentFile() const { return currentFile_; }

private:
  void switchFile(SourceFile &from, SourceFile &to);

  std::ostream &target_;
  const ReproducibleOutput &names_;
  SourceFile *currentFile_ = nullptr;
  int32_t lastLine_ = 0;
};

} // namespace kolma
