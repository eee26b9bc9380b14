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
#include <memory>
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
  // Whether the form shows notes: the notes are rendered only for a form
  // that shows them (a diagnostic handed to any other has none).
  virtual bool showsNotes() const { return true; }
  virtual Message *finish(const DiagnosticTotals &totals) = 0;
};

// One open expansion as a message raised inside it saw it: the place the
// expansion stood at, what it expands and the expansion it runs in. Records
// are immutable and shared: the messages raised while an outer expansion
// stands on one line all hold the record it made for that line, so a
// message costs one pointer and at most one record of its own, however deep
// the expansions and however long their file names. The forms that show
// notes render the chain into text when they print (MessageManager).
//
//   record INNER  inc.mac:2  macro ──outer──> record OUTER  inc.mac:5  macro
//   notes:  inc.mac:2: note: in macro 'INNER'
//           inc.mac:5: note: expanded from macro 'OUTER'
struct ExpansionRecord {
  enum class Kind : uint8_t { Macro, Loop };

  ExpansionRecord() = default;
  ExpansionRecord(ExpansionRecord &&) = default;
  ExpansionRecord &operator=(ExpansionRecord &&) = default;
  // A chain as long as the '#define' macros active at once (tens of
  // thousands) is released record by record, not by a recursion as deep.
  ~ExpansionRecord();

  // Mutable only for the destructor, which takes the chain apart.
  mutable std::shared_ptr<const ExpansionRecord> outer;
  // The file name as shown (interned: see internDiagnosticName()); null
  // when the expansion stands nowhere in a file.
  const std::string *file = nullptr;
  int32_t line = 0;
  Kind kind = Kind::Macro;
  // The macro's name or the loop's keyword ("?repeat"), interned.
  const std::string *name = nullptr;
};
using ExpansionChain = std::shared_ptr<const ExpansionRecord>;

// The note of one record: "in macro 'INNER'" when the record is the
// innermost or runs a loop, "expanded from macro 'OUTER'" when it calls the
// macro of `inner` (null for the innermost), "in '?repeat' loop".
std::string describeExpansion(const ExpansionRecord &record, const ExpansionRecord *inner);

// One stored copy of a file name or a macro name the records point at,
// kept as long as the messages (until clearMessages()).
const std::string *internDiagnosticName(std::string_view name);

// The macro expansions in progress, innermost first. The processors that
// run expansions provide it; the message manager asks it once for each
// message raised while an expansion runs.
class ExpansionBacktrace {
public:
  virtual ~ExpansionBacktrace();
  // The chain of records as the expansions stand now (null: none open).
  virtual ExpansionChain capture() const = 0;
};

} // namespace kolma
