// The form editors and build tools read:
//
//   /src/a.mac:3: error: Syntax error [KOLMA-Error-240]
//   /src/inc.mac:2: note: in macro 'INNER'
//   kolma: fatal error: Unable to open input file b.mac: No such file or directory
//   [KOLMA-Fatal-003]
//
// Every line starts with a position or with the program's name, then one
// kind word. Colours, when asked for, are gcc's: the position bold, errors
// red, warnings magenta, notes cyan.
#include "output/diagnostic_consumers.h"

#include <string_view>

namespace kolma {

namespace {

constexpr std::string_view kProgramName = "kolma";
constexpr std::string_view kBold = "\033[01m\033[K";
constexpr std::string_view kRed = "\033[01;31m\033[K";
constexpr std::string_view kMagenta = "\033[01;35m\033[K";
constexpr std::string_view kCyan = "\033[01;36m\033[K";
constexpr std::string_view kReset = "\033[m\033[K";

std::string_view kindWord(MessageKind kind) {
  switch (kind) {
  case MessageKind::Warning:
    return "warning";
  case MessageKind::Error:
    return "error";
  case MessageKind::Fatal:
    return "fatal error";
  case MessageKind::Internal:
    return "internal error";
  case MessageKind::User:
    break;
  }
  return "note";
}

class GnuConsumer final : public DiagnosticConsumer {
public:
  GnuConsumer(std::ostream &out, bool colour) : out_(out), colour_(colour) {}

  void handle(const Diagnostic &diagnostic) override {
    if (diagnostic.kind == MessageKind::User)
      return;
    std::string line;
    appendLine(line, shownLocation(diagnostic), kindWord(diagnostic.kind),
               diagnostic.kind == MessageKind::Warning ? kMagenta : kRed);
    line += diagnostic.text;
    if (!diagnostic.reason.empty()) {
      line += ": ";
      line += diagnostic.reason;
    }
    line += " [";
    line += diagnostic.code;
    line += "]\n";
    for (const DiagnosticNote &note : diagnostic.notes) {
      appendLine(line, note.location, "note", kCyan);
      line += note.text;
      line += '\n';
    }
    pending_ += line;
  }

  // Everything at once: standard error is unbuffered.
  Message *finish(const DiagnosticTotals &) override {
    out_ << pending_ << std::flush;
    pending_.clear();
    return nullptr;
  }

private:
  // "file:line: kind: " or "kolma: kind: ".
  void appendLine(std::string &line, const std::optional<DiagnosticLocation> &location,
                  std::string_view kind, std::string_view kindColour) const {
    if (colour_)
      line += kBold;
    if (location) {
      line += location->file;
      line += ':';
      line += std::to_string(location->line);
    } else {
      line += kProgramName;
    }
    line += ':';
    if (colour_)
      line += kReset;
    line += ' ';
    if (colour_)
      line += kindColour;
    line += kind;
    line += ':';
    if (colour_)
      line += kReset;
    line += ' ';
  }

  std::ostream &out_;
  bool colour_;
  std::string pending_;
};

} // namespace

std::unique_ptr<DiagnosticConsumer> makeGnuConsumer(std::ostream &out,
                                                    const DiagnosticFormSettings &settings) {
  return std::make_unique<GnuConsumer>(out, settings.colour);
}

} // namespace kolma
