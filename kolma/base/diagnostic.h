// A diagnostic as its consumers see it: the value the message manager hands
// to each form it is rendered in (the catalogue form on standard error, the
// error file, the editors' form, SARIF), and the interface those forms
// implement. Nothing here writes a stream; output/ renders.
//
//   kind     Error
//   code     "KOLMA-Error-240"
//   text     "Syntax error"
//   location a.mac, 12            (none for a message without a position)
//   notes    inc.mac:2 "in macro 'INNER'", inc.mac:5 "expanded from macro 'OUTER'"
//
// The catalogue form joins code and text with " : " and is the one the
// error and list files keep; the other forms take the parts as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolma {

class ReproducibleOutput;

enum class MessageKind : int32_t {
  Warning = 1,
  Error = 2,
  Fatal = 3,
  Internal = 4,
  User = 5,
};

// A place in a source: the file name as shown (the -GN name or a #line
// name where they apply) and a line number.
struct DiagnosticLocation {
  std::string file;
  int32_t line = 0;
};

// Further information under a diagnostic: where a macro expansion that
// raised it came from, the option it may have meant, the line the options
// generated. Shown only by the editors' form and SARIF.
struct DiagnosticNote {
  std::optional<DiagnosticLocation> location;
  std::string text;
};

struct Diagnostic {
  MessageKind kind = MessageKind::Error;
  int32_t index = 0;     // catalogue index
  std::string_view code; // "KOLMA-Error-240"; empty for a user message
  std::string text;      // the filled text, without code and line feed
  std::optional<DiagnosticLocation> location;
  std::string reason; // the system's reason for a failed file operation
  std::vector<DiagnosticNote> notes;
  // Where a message with no position came from: the option file and line of
  // the option that raised it, the line of a ?msg_stderr that wrote a user
  // message. Only the forms that show notes show it, in place of a
  // position; the catalogue form and the error file keep none.
  std::optional<DiagnosticLocation> origin;
};

// The position the gnu and SARIF forms show: the location, else the origin.
inline const std::optional<DiagnosticLocation> &shownLocation(const Diagnostic &diagnostic) {
  return diagnostic.location ? diagnostic.location : diagnostic.origin;
}

// The catalogue's one-line form: "file line : KOLMA-Error-240 : text\n"; a
// user message is its text and a line feed. The position's file name is
// written through `names` (the run's for a file, ReproducibleOutput::asIs()
// on standard error).
std::string catalogueLine(const Diagnostic &diagnostic, const ReproducibleOutput &names);

// The message totals a form may close with.
struct DiagnosticTotals {
  int32_t errors = 0;
  int32_t warnings = 0;
};

class Message;

// One form the diagnostics are rendered in. begin() once before the first
// diagnostic, handle() for each in printing order (user messages included:
// each form decides whether it shows them), finish() once at the end of the
// run. A form that writes a file returns the fatal message that reports a
// failure to complete it, else null.
class DiagnosticConsumer {
public:
  virtual ~DiagnosticConsumer();
  virtual void begin() {}
  virtual void handle(const Diagnostic &diagnostic) = 0;
  virtual Message *finish(const DiagnosticTotals &totals) = 0;
};

// The notes of the macro expansions in progress, innermost first. The
// processors that run expansions provide it; the message manager asks it
// once for each message raised while an expansion runs.
class ExpansionBacktrace {
public:
  virtual ~ExpansionBacktrace();
  virtual void appendNotes(std::vector<DiagnosticNote> &notes) const = 0;
};

} // namespace kolma
