// The processed-source writer and the debug directives.
//
// The debug directives follow the include stack. Each file has its chain of
// including files (outermost first); moving from the current file C to the
// file F of the next line names every file passed on the way:
//   into an include      main -> b.h        file "b.h"
//   back out             c.h (in b.h) -> main  file "b.h", file "main"
//   between siblings     b.h -> d.h         file "main", file "d.h"
// and a `line` directive precedes the first line of each run of lines with
// the same number. The first `file` directive waits for the first non-empty
// line of the main source.
#include "output/writer.h"

#include <vector>

#include "base/banner.h"
#include "base/codes.h"
#include "base/error.h"
#include "base/reproducible.h"
#include "text/text.h"

namespace kolma {

namespace {

// Empty: no token, or the line end first.
bool isEmptyLine(const LineBuffer &line) {
  return line.empty() || line.at(0)->is(TokenKind::Newline);
}

} // namespace

Writer::~Writer() = default;

AssemblerWriter::AssemblerWriter(std::string fileName, bool debug, const FilesRead &inputs,
                                 const ReproducibleOutput &names)
    : fileName_(std::move(fileName)), debug_(debug), names_(names), out_(inputs) {}

// A file still open here was not completed: the OutputFile drops it.
AssemblerWriter::~AssemblerWriter() = default;

// The lines go to a file beside the final one, which appears only when the
// whole file is written: an earlier output stays intact until then.
void AssemblerWriter::open(const std::string &name) {
  out_.openOrRaise(name, MessageId::CannotOpenOutputFile);
}

void AssemblerWriter::commit() { out_.commitOrRaise(MessageId::CannotOpenOutputFile); }

bool AssemblerWriter::startEarly() {
  if (fileName_.size() > kMaxOpenedNameLength || OutputFile::writesInPlace(fileName_) ||
      !out_.open(fileName_))
    return false;
  if (!out_.replacesByRename()) {
    out_.abandon(); // nothing was written: the file stays as it was
    return false;
  }
  writeHeader();
  return true;
}

void AssemblerWriter::writeHeader() {
  std::ostream &out = out_.stream();
  out << "; " << kBannerTitle << "\n"
      << "; " << kBannerNotice << "\n";
  if (debug_)
    debugInfo_ = std::make_unique<DebugInfoWriter>(out, names_);
}

// Line texts are gathered and written in large pieces; a debug directive
// goes to the stream directly, so what is gathered goes first.
void AssemblerWriter::takeLine(const LineBuffer &line) {
  if (debugInfo_) {
    flushText();
    debugInfo_->beforeLine(line);
  }
  if (line.lineNumber() <= 0)
    return;
  line.appendText(pendingText_);
  if (pendingText_.size() >= kPendingBytes)
    flushText();
}

void AssemblerWriter::flushText() {
  out_.stream().write(pendingText_.data(), static_cast<std::streamsize>(pendingText_.size()));
  pendingText_.clear();
}

void AssemblerWriter::write(Text &text) {
  if (!out_.isOpen()) {
    open(fileName_);
    writeHeader();
  }
  for (int32_t index = 0; index < text.lineCount(); ++index)
    takeLine(*text.lineAt(index));
  flushText();
  if (debugInfo_ && debugInfo_->currentFile() != nullptr)
    debugInfo_->finish();
  debugInfo_.reset();
  commit();
}

DebugInfoWriter::~DebugInfoWriter() = default;

void DebugInfoWriter::writeFileDirective(const SourceFile &file) {
  target_ << "\tfile \"" << names_.outputPath(file.displayName()) << "\",0,0,0\n";
}

void DebugInfoWriter::writeLineDirective(const LineBuffer &line) {
  target_ << "\tline \"\"," << line.lineNumber() << "," << line.sourceLength() << ",0\n";
}

void DebugInfoWriter::beforeLine(const LineBuffer &line) {
  SourceFile *file = line.file();
  if (file == nullptr)
    return;
  if (file != currentFile_) {
    if (currentFile_ == nullptr) {
      if (file->ancestors().empty() && isEmptyLine(line))
        return;
      for (const SourceFile *including : file->ancestors())
        writeFileDirective(*including);
      writeFileDirective(*file);
    } else {
      switchFile(*currentFile_, *file);
    }
    currentFile_ = file;
    lastLine_ = 0;
  }
  const int32_t number = line.lineNumber();
  if (!isEmptyLine(line) && number > 0 && number != lastLine_) {
    writeLineDirective(line);
    lastLine_ = number;
  }
}

void DebugInfoWriter::switchFile(SourceFile &from, SourceFile &to) {
  const std::vector<SourceFile *> &fromChain = from.ancestors();
  const std::vector<SourceFile *> &toChain = to.ancestors();
  auto positionIn = [](const std::vector<SourceFile *> &chain, const SourceFile *file) {
    for (size_t i = 0; i < chain.size(); ++i)
      if (chain[i] == file)
        return static_cast<int32_t>(i);
    return -1;
  };
  const auto fromLast = static_cast<int32_t>(fromChain.size()) - 1;
  const auto toLast = static_cast<int32_t>(toChain.size()) - 1;
  if (const int32_t outer = positionIn(fromChain, &to); outer >= 0) {
    // Back out to a file that includes the current one.
    for (int32_t i = fromLast; i > outer; --i)
      writeFileDirective(*fromChain[static_cast<size_t>(i)]);
  } else if (const int32_t inner = positionIn(toChain, &from); inner >= 0) {
    // Into files included from the current one.
    for (int32_t i = inner + 1; i <= toLast; ++i)
      writeFileDirective(*toChain[static_cast<size_t>(i)]);
  } else {
    // Out to the last shared including file and into the other branch.
    int32_t shared = -1;
    if (!from.commonAncestor(to, shared))
      return;
    for (int32_t i = fromLast; i > shared; --i)
      writeFileDirective(*fromChain[static_cast<size_t>(i)]);
    for (int32_t i = shared; i <= toLast; ++i)
      writeFileDirective(*toChain[static_cast<size_t>(i)]);
  }
  writeFileDirective(to);
}

void DebugInfoWriter::finish() {
  const std::vector<SourceFile *> &chain = currentFile_->ancestors();
  for (size_t i = chain.size(); i > 0; --i)
    writeFileDirective(*chain[i - 1]);
}

} // namespace kolma
