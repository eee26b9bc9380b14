// Diagnostics: the message catalogue, the message objects and the manager
// that records, counts and sorts them and hands them, as Diagnostic values,
// to the forms that render them (base/diagnostic.h; output/ implements).
//
// Every diagnostic is made from a catalogue index (the MessageId enumerators
// below, generated from messages.def). Warnings and errors are recorded and
// processing goes on; fatal and internal messages are raised as a
// RaisedMessage exception and end the run at its finishing step. Messages are
// owned by one registry and freed once at the end of the run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/diagnostic.h"
#include "base/reproducible.h"

namespace kolma {

enum class MessageId : int32_t {
#define KOLMA_MESSAGE(name, index, kind, code, text) name = index,
#include "base/messages.def"
#undef KOLMA_MESSAGE
};

inline constexpr int32_t kCatalogueSize = 105;
static_assert(static_cast<int32_t>(MessageId::InternalError) == 99);
static_assert(static_cast<int32_t>(MessageId::UserMessage) == 98);

struct CatalogueEntry {
  int32_t index;
  MessageKind kind;
  std::string_view format; // "KOLMA-<kind>-<code> : <text>\n"
  std::string_view code;   // "KOLMA-<kind>-<code>"
  std::string_view text;   // "<text>", placeholders unfilled
};

// The catalogue row of an index (0 to kCatalogueSize - 1).
const CatalogueEntry &catalogueEntry(int32_t index);

// What a message needs to know of the source line it belongs to. The text
// layer's lines implement it; diagnostics never depend on the text layer.
class MessageLine {
public:
  virtual ~MessageLine() = default;
  // The line's own number in its file (0 or less for generated lines).
  virtual int32_t lineNumber() const = 0;
  // Identity of the line's source file, for sorting.
  virtual const void *sourceFileIdentity() const = 0;
  // The display name of the line's source file (its path, else its name).
  virtual std::string displayFileName() const = 0;
  // A #line override: true and its file name (possibly empty) and number.
  virtual bool lineOverride(std::string &fileName, int32_t &number) const = 0;
  // Keeps a formatted message text under the line (shown in the list file).
  virtual void attachMessage(const std::string &text) = 0;
  // The line's text without its line end, for a line that has no place in a
  // file to point at (one the options generated).
  virtual std::string lineText() const { return {}; }
};

class Message {
public:
  Message(int32_t index, std::string first, std::string second);
  virtual ~Message();
  virtual std::string text() const;
  virtual MessageKind kind() const;

  int32_t index() const { return index_; }
  const std::string &firstArgument() const { return first_; }
  const std::string &secondArgument() const { return second_; }
  MessageLine *sourceLine() const { return sourceLine_; }
  // Sets the source line; a second call is an internal error.
  void setSourceLine(MessageLine *line);
  // The text without the catalogue code and the line feed.
  std::string plainText() const;

  // The system's reason for a failed file operation (empty when none).
  const std::string &reason() const;
  void setReason(std::string reason);
  // Where a message with no position came from (see Diagnostic::origin);
  // the first origin given stays.
  const std::optional<DiagnosticLocation> &origin() const;
  void setOrigin(DiagnosticLocation origin);
  // The message's own notes (the option it may have meant), shown under it
  // by the forms that show notes, before those of the expansions.
  const std::vector<DiagnosticNote> &notes() const;
  void addNote(DiagnosticNote note);
  // The expansions in progress where the message arose (null: none).
  const ExpansionChain &backtrace() const { return backtrace_; }
  // Whether the expansions in progress were asked for their chain.
  bool hasBacktrace() const { return hasBacktrace_; }
  void setBacktrace(ExpansionChain chain) {
    backtrace_ = std::move(chain);
    hasBacktrace_ = true;
  }

private:
  // What few messages have, in a record of its own: messages may be
  // millions.
  struct Extras {
    std::string reason;
    std::optional<DiagnosticLocation> origin;
    std::vector<DiagnosticNote> notes;
  };
  Extras &extras();

  int32_t index_;
  bool hasBacktrace_ = false;
  MessageLine *sourceLine_ = nullptr;
  std::string first_;
  std::string second_;
  std::unique_ptr<Extras> extras_;
  ExpansionChain backtrace_;
};

class Warning : public Message {
public:
  using Message::Message;
  ~Warning() override;
};

class Error : public Message {
public:
  using Message::Message;
  ~Error() override;
};

class Fatal : public Message {
public:
  using Message::Message;
  ~Fatal() override;
};

class UserMessage : public Message {
public:
  explicit UserMessage(std::string userText);
  std::string text() const override;
  MessageKind kind() const override;

private:
  std::string userText_;
};

// The exception that carries a raised message. Fatal and internal messages
// always travel this way; warnings and errors may, to abandon a construct,
// and are caught at the recovery point that reports them.
struct RaisedMessage {
  Message *message;

  // A fatal or internal message: it ends the run, so a trial parse or a
  // recovery point that gives up on a warning or an error lets it pass.
  bool endsRun() const {
    return message->kind() == MessageKind::Fatal || message->kind() == MessageKind::Internal;
  }
};

// Creation by catalogue index; each registers the message. A kind that does
// not match the catalogue raises an internal error instead.
Message *makeFatal(MessageId id, std::string first = {}, std::string second = {});
Message *makeError(MessageId id, std::string first = {}, std::string second = {});
Message *makeWarning(MessageId id, std::string first = {}, std::string second = {});
Message *makeInternalError(std::string_view module, int place);
Message *makeUserMessage(std::string text);

// Raises the message as a RaisedMessage exception.
[[noreturn]] void raise(Message *message);
// Shorthands used throughout: raise a freshly made message.
[[noreturn]] void raiseFatal(MessageId id, std::string first = {}, std::string second = {});
[[noreturn]] void raiseError(MessageId id, std::string first = {}, std::string second = {});
[[noreturn]] void raiseWarning(MessageId id, std::string first = {}, std::string second = {});
[[noreturn]] void raiseInternal(std::string_view module, int place);
// A file that could not be opened, read, written, closed or renamed: the
// fatal message naming it, with the system's reason (which only the forms
// that show reasons print).
[[noreturn]] void raiseFileFatal(MessageId id, std::string name, std::string reason);

// Records warnings, errors and user messages; raises fatal and internal ones.
void reportMessage(Message *message);

// Destroys every message ever made (end of run).
void clearMessages();

// Makes the form that writes the error file: opens the file and writes its
// header; raises Fatal 005 when it cannot be created.
using ErrorFileOpener = std::function<std::unique_ptr<DiagnosticConsumer>(
    const std::string &fileName, const std::string &programPath)>;

class MessageManager {
public:
  MessageManager() = default;
  ~MessageManager();
  MessageManager(const MessageManager &) = delete;
  MessageManager &operator=(const MessageManager &) = delete;

  void record(Message *message);

  void setCurrentLine(MessageLine *line) { currentLine_ = line; }
  MessageLine *currentLine() const { return currentLine_; }
  void clearCurrentLine() { currentLine_ = nullptr; }

  void setMessageFileName(std::string name) { messageFileName_ = std::move(name); }
  const std::string &messageFileName() const { return messageFileName_; }

  // The form on standard error. Unless `alongsideErrorFile`, it shows the
  // messages only when no error file is open (the catalogue form); else
  // always (the error file keeps its own form). None: nothing is printed.
  void setStandardError(std::unique_ptr<DiagnosticConsumer> consumer, bool alongsideErrorFile);
  // How openErrorFile() makes the error file's form.
  void setErrorFileOpener(ErrorFileOpener opener) { errorFileOpener_ = std::move(opener); }

  // The expansions in progress (null: none); returns the one it replaces.
  const ExpansionBacktrace *setBacktrace(const ExpansionBacktrace *backtrace) {
    return std::exchange(backtrace_, backtrace);
  }
  // Gives a message the notes of the expansions in progress, once. Called
  // when an error or a fatal message is raised (the expansions may be left
  // before it is recorded) and when a message is recorded.
  void takeBacktrace(Message &message) const;

  int32_t errorCount() const { return errorCount_; }
  int32_t warningCount() const { return warningCount_; }
  int32_t exitStatus() const { return exitStatus_; }

  // The value the forms render: kind, code, text, position, reason and,
  // `withNotes`, the notes (the expansions' chain rendered as text).
  Diagnostic diagnostic(const Message &message, bool withNotes = true) const;
  // How paths are written into files (the run's; as they are until it is
  // set); it outlives the manager's use of it.
  void setFileNames(const ReproducibleOutput &names) { fileNames_ = &names; }
  // The one-line form of a message: position prefix + text, as written into
  // the error and list files (the file name written through setFileNames()).
  std::string format(const Message &message) const;
  // Appends the formatted text of every listed message, in list order (user
  // messages only while the error file is open).
  void collect(std::string &text) const;
  std::string takeUnattachedText();

  // The error file is written beside its final name and takes that name
  // when it is closed complete; a failed write or rename is reported on
  // standard error as Fatal 005 (Fatal 010 when the name is a file the run
  // read) and makes the exit status 3.
  void openErrorFile(const std::string &fileName, const std::string &programPath);
  bool errorFileOpen() const { return errorFile_ != nullptr; }
  // Drops the error file unwritten (its earlier copy stays); the messages
  // then go to standard error.
  void abandonErrorFile() { errorFile_.reset(); }
  // Sorts, prints (error file or standard error) and empties the list.
  void printAll();
  void closeErrorFile();
  // Hands one message to the form on standard error alone, whether or not
  // it is listed (a failure found after the list was printed, or on a run
  // that prints no list).
  void showOnStandardError(const Message &message);
  // Ends the form on standard error (a form that writes its whole log at
  // the end writes it now).
  void finishStandardError();

private:
  // The file name and number shown for a message of the line (null: none);
  // false when it shows no position.
  bool position(const MessageLine *line, std::string &fileName, int32_t &number) const;
  bool printsOnStandardError() const;
  DiagnosticTotals totals() const { return {errorCount_, warningCount_}; }

  std::vector<Message *> messages_;
  std::unique_ptr<DiagnosticConsumer> errorFile_;
  ErrorFileOpener errorFileOpener_ = nullptr;
  std::unique_ptr<DiagnosticConsumer> standardError_;
  bool standardErrorAlongsideErrorFile_ = false;
  bool standardErrorBegun_ = false;
  const ExpansionBacktrace *backtrace_ = nullptr;
  std::string messageFileName_;
  const ReproducibleOutput *fileNames_ = &ReproducibleOutput::asIs();
  int32_t errorCount_ = 0;
  int32_t warningCount_ = 0;
  int32_t exitStatus_ = 0;
  MessageLine *currentLine_ = nullptr;
  std::string unattached_;
};

MessageManager &messageManager();
void destroyMessageManager();

} // namespace kolma
