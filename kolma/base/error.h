// Diagnostics: the message catalogue, the message objects and the manager
// that records, counts, sorts and prints them.
//
// Every diagnostic is made from a catalogue index (the MessageId enumerators
// below, generated from messages.def). Warnings and errors are recorded and
// processing goes on; fatal and internal messages are raised as a
// RaisedMessage exception and end the run at its finishing step. Messages are
// owned by one registry and freed once at the end of the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_file.h"

namespace kolma {

enum class MessageKind : int32_t {
  Warning = 1,
  Error = 2,
  Fatal = 3,
  Internal = 4,
  User = 5,
};

enum class MessageId : int32_t {
#define KOLMA_MESSAGE(name, index, kind, code, text) name = index,
#include "base/messages.def"
#undef KOLMA_MESSAGE
};

inline constexpr int32_t kCatalogueSize = 101;
static_assert(static_cast<int32_t>(MessageId::InternalError) == 99);
static_assert(static_cast<int32_t>(MessageId::UserMessage) == 98);

struct CatalogueEntry {
  int32_t index;
  MessageKind kind;
  std::string_view format; // "KOLMA-<kind>-<code> : <text>\n"
};

// The catalogue row of an index (0 to 100).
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

private:
  int32_t index_;
  MessageLine *sourceLine_ = nullptr;
  std::string first_;
  std::string second_;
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

// Records warnings, errors and user messages; raises fatal and internal ones.
void reportMessage(Message *message);

// Destroys every message ever made (end of run).
void clearMessages();

// How messages are printed on standard error: the catalogue's one-line form
// ("file line : KOLMA-Error-240 : text"), or the form editors read
// ("file:line: error: text [KOLMA-Error-240]").
enum class DiagnosticsFormat { Standard, Gnu };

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

  // Gnu: every message is also printed on standard error in the editors'
  // form, even when the error file is open (which keeps its own form).
  void setDiagnosticsFormat(DiagnosticsFormat format) { diagnosticsFormat_ = format; }
  DiagnosticsFormat diagnosticsFormat() const { return diagnosticsFormat_; }

  int32_t errorCount() const { return errorCount_; }
  int32_t warningCount() const { return warningCount_; }
  int32_t exitStatus() const { return exitStatus_; }

  // The one-line form of a message: position prefix + text, as written into
  // the error and list files (the file name rewritten by outputPath()).
  std::string format(const Message &message) const;
  // The editors' form on standard error: "file:line: error: text [code]"
  // ("warning", "error", "fatal error", "internal error"); no position when
  // the message has none. File names are shown as they are.
  std::string gnuFormat(const Message &message) const;
  // Appends the formatted text of every listed message, in list order (user
  // messages only while the error file is open).
  void collect(std::string &text) const;
  std::string takeUnattachedText();

  // The error file is written beside its final name and takes that name
  // when it is closed complete; a failed write or rename is reported on
  // standard error as Fatal 005 (Fatal 010 when the name is a file the run
  // read) and makes the exit status 3.
  void openErrorFile(const std::string &fileName, const std::string &programPath);
  bool errorFileOpen() const { return errorFile_.isOpen(); }
  // Drops the error file unwritten (its earlier copy stays); the messages
  // then go to standard error.
  void abandonErrorFile() { errorFile_.abandon(); }
  // Sorts, prints (error file or standard error) and empties the list.
  void printAll();
  void closeErrorFile();

private:
  // The file name and number shown for a message; false when it shows no
  // position.
  bool position(const Message &message, std::string &fileName, int32_t &number) const;
  std::string positionPrefix(const Message &message, bool forFile) const;
  // The catalogue form, with the position's file name as written into files
  // (forFile) or as it is (standard error).
  std::string standardFormat(const Message &message, bool forFile) const;

  std::vector<Message *> messages_;
  OutputFile errorFile_;
  std::string messageFileName_;
  DiagnosticsFormat diagnosticsFormat_ = DiagnosticsFormat::Standard;
  int32_t errorCount_ = 0;
  int32_t warningCount_ = 0;
  int32_t exitStatus_ = 0;
  MessageLine *currentLine_ = nullptr;
  std::string unattached_;
};

MessageManager &messageManager();
void destroyMessageManager();

} // namespace kolma
