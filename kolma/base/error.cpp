/*
 * Builds diagnostic messages from a catalogue of format strings, collects them and writes them to
 * the error file or standard error. The make functions hand ownership to one registry, so pointers
 * that are thrown or listed by the manager stay valid until clearMessages. Fatal and internal
 * messages given to reportMessage are thrown; the others are recorded, which updates the counts
 * and the exit status and ties them to the current source line. At the end printAll must run
 * before closeErrorFile, so that the messages precede the closing line, and before clearMessages,
 * which frees what the manager still lists.
 */
#include "base/error.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>

#include "base/banner.h"
#include "base/codes.h"
#include "base/platform.h"
#include "base/reproducible.h"

namespace kolma {

namespace {

constexpr std::string_view kindWord(MessageKind kind) {
  switch (kind) {
  case MessageKind::Warning:
    return "Warning";
  case MessageKind::Error:
    return "Error";
  case MessageKind::Fatal:
    return "Fatal";
  case MessageKind::Internal:
    return "Internal";
  case MessageKind::User:
    break;
  }
  return "";
}

// The format strings are assembled once from the rows of messages.def.
struct Catalogue {
  std::string formats[kCatalogueSize];
  CatalogueEntry entries[kCatalogueSize];

  Catalogue() {
    struct Row {
      int32_t index;
      MessageKind kind;
      std::string_view code;
      std::string_view text;
    };
    static constexpr Row rows[] = {
#define KOLMA_MESSAGE(name, index, kind, code, text) {index, MessageKind::kind, code, text},
#include "base/messages.def"
#undef KOLMA_MESSAGE
    };
    static_assert(std::size(rows) == kCatalogueSize);
    // Each row fills the slot named by its index, so the order of the rows does not matter. An
    // index must be below kCatalogueSize and used once; a duplicate would leave another slot
    // empty.
    for (const Row &row : rows) {
      formats[row.index] = "KOLMA-" + std::string(kindWord(row.kind)) + "-" +
                           std::string(row.code) + " : " + std::string(row.text) + "\n";
      entries[row.index] = {row.index, row.kind, formats[row.index]};
    }
  }
};

const Catalogue &catalogue() {
  // Built on first use, so messages can be made even while other static objects are being
  // initialized.
  static const Catalogue instance;
  return instance;
}

// Fills up to two %s placeholders in order.
std::string fillFormat(std::string_view format, const std::string &first,
                       const std::string &second) {
  std::string out;
  out.reserve(format.size() + first.size() + second.size() + 1);
  int used = 0;
  // Only the format is scanned, not the inserted text, so a %s inside an argument stays literal.
  // "%s in %s" with "a" and "b" gives "a in b"; a third %s would be copied unchanged.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && used < 2) {
      out += used == 0 ? first : second;
      ++used;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Every message ever made; owned here and freed at the end of the run.
std::vector<std::unique_ptr<Message>> &registry() {
  // The vector holds pointers, so its growth moves no message and addresses given out earlier stay
  // valid.
  static std::vector<std::unique_ptr<Message>> messages;
  return messages;
}

template <typename T, typename... Args> Message *registerMessage(Args &&...args) {
  registry().push_back(std::make_unique<T>(std::forward<Args>(args)...));
  return registry().back().get();
}

bool kindMatches(MessageId id, MessageKind a, MessageKind b) {
  MessageKind kind = catalogueEntry(static_cast<int32_t>(id)).kind;
  return kind == a || kind == b;
}

std::unique_ptr<MessageManager> managerInstance;

} // namespace

const CatalogueEntry &catalogueEntry(int32_t index) {
  // raiseInternal throws, so no index outside the table gets past this check.
  if (index < 0 || index >= kCatalogueSize)
    raiseInternal("error", 1);
  return catalogue().entries[index];
}

Message::Message(int32_t index, std::string first, std::string second)
    : index_(index), first_(std::move(first)), second_(std::move(second)) {}
Message::~Message() = default;

std::string Message::text() const {
  return fillFormat(catalogueEntry(index_).format, first_, second_);
}

MessageKind Message::kind() const { return catalogueEntry(index_).kind; }

void Message::setSourceLine(MessageLine *line) {
  // A source line can be set only once. This also stops a message that already has a line from
  // being recorded again under a current line.
  if (sourceLine_ != nullptr)
    raiseInternal("error", 2);
  sourceLine_ = line;
}

Warning::~Warning() = default;
Error::~Error() = default;
Fatal::~Fatal() = default;

// The text and the kind bypass the catalogue, so a %s in user text is printed as it stands.
UserMessage::UserMessage(std::string userText)
    : Message(static_cast<int32_t>(MessageId::UserMessage), {}, {}),
      userText_(std::move(userText)) {}
std::string UserMessage::text() const { return userText_ + "\n"; }
MessageKind UserMessage::kind() const { return MessageKind::User; }

Message *makeFatal(MessageId id, std::string first, std::string second) {
  // Internal ids are accepted too, because internal messages are also Fatal objects; their kind
  // still comes from the catalogue. For an id of another kind an internal error is thrown and
  // nothing is returned.
  if (!kindMatches(id, MessageKind::Fatal, MessageKind::Internal))
    raiseInternal("error", 3);
  return registerMessage<Fatal>(static_cast<int32_t>(id), std::move(first), std::move(second));
}

Message *makeError(MessageId id, std::string first, std::string second) {
  if (!kindMatches(id, MessageKind::Error, MessageKind::Error))
    raiseInternal("error", 4);
  return registerMessage<Error>(static_cast<int32_t>(id), std::move(first), std::move(second));
}

Message *makeWarning(MessageId id, std::string first, std::string second) {
  if (!kindMatches(id, MessageKind::Warning, MessageKind::Warning))
    raiseInternal("error", 5);
  return registerMessage<Warning>(static_cast<int32_t>(id), std::move(first), std::move(second));
}

// Registers the message without a kind check, so that making an internal error cannot itself raise
// another one.
Message *makeInternalError(std::string_view module, int place) {
  return registerMessage<Fatal>(static_cast<int32_t>(MessageId::InternalError), std::string(module),
                                std::to_string(place));
}

Message *makeUserMessage(std::string text) { return registerMessage<UserMessage>(std::move(text)); }

// Only the pointer is thrown. The registry keeps the message alive while the stack unwinds, so a
// handler must not delete it.
void raise(Message *message) { throw RaisedMessage{message}; }
void raiseFatal(MessageId id, std::string first, std::string second) {
  raise(makeFatal(id, std::move(first), std::move(second)));
}
void raiseError(MessageId id, std::string first, std::string second) {
  raise(makeError(id, std::move(first), std::move(second)));
}
void raiseWarning(MessageId id, std::string first, std::string second) {
  raise(makeWarning(id, std::move(first), std::move(second)));
}
void raiseInternal(std::string_view module, int place) { raise(makeInternalError(module, place)); }

void reportMessage(Message *message) {
  MessageKind kind = message->kind();
  if (kind == MessageKind::Fatal || kind == MessageKind::Internal)
    raise(message);
  messageManager().record(message);
}

void clearMessages() { registry().clear(); }

// An error file still open here was not completed: the OutputFile drops its
// partial copy.
MessageManager::~MessageManager() = default;

void MessageManager::record(Message *message) {
  const auto kind = static_cast<int32_t>(message->kind());
  // The exit status only rises: after kind 3 a later kind 2 leaves it at 3, and kind 1 never
  // touches it.
  if (kind >= 2 && kind <= 4 && kind > exitStatus_)
    exitStatus_ = kind;
  if (kind == 1)
    ++warningCount_;
  else if (kind != 5)
    ++errorCount_;
  // The line must be set before format runs, because the position prefix is read from it. Kinds 4
  // and 5 are given no line here.
  if (currentLine_ != nullptr && kind != 4 && kind != 5) {
    message->setSourceLine(currentLine_);
    std::string text = format(*message);
    // Text for a line numbered 0 or less cannot be attached and waits for takeUnattachedText.
    if (currentLine_->lineNumber() > 0)
      currentLine_->attachMessage(text);
    else
      unattached_ += text;
  }
  messages_.push_back(message);
}

// Finds the file name and line number to show. The name comes from the line's override, then from
// messageFileName_, then from the line itself. On false the outputs may already have been changed
// and must not be used.
bool MessageManager::position(const Message &message, std::string &fileName,
                              int32_t &number) const {
  const MessageLine *line = message.sourceLine();
  if (line == nullptr)
    return false;
  std::string overrideName;
  int32_t overrideNumber = 0;
  const bool overridden = line->lineOverride(overrideName, overrideNumber);
  if (overridden && !overrideName.empty())
    fileName = overrideName;
  else if (!messageFileName_.empty())
    fileName = messageFileName_;
  else
    fileName = line->displayFileName();
  // An override number is taken as it is, even when the override has no name; only the line's own
  // number must be positive.
  number = overrideNumber;
  if (!overridden) {
    number = line->lineNumber();
    if (number <= 0)
      return false;
  }
  return true;
}

std::string MessageManager::positionPrefix(const Message &message, bool forFile) const {
  std::string fileName;
  int32_t number = 0;
  if (!position(message, fileName, number))
    return {};
  // Gives for example "main.src 12 : "; only text meant for a file has its name passed through
  // outputPath.
  return (forFile ? outputPath(fileName) : fileName) + " " + std::to_string(number) + " : ";
}

std::string MessageManager::standardFormat(const Message &message, bool forFile) const {
  if (message.kind() == MessageKind::User)
    return message.text();
  return positionPrefix(message, forFile) + message.text();
}

std::string MessageManager::format(const Message &message) const {
  return standardFormat(message, true);
}

std::string MessageManager::gnuFormat(const Message &message) const {
  const MessageKind kind = message.kind();
  if (kind == MessageKind::User)
    return message.text();
  std::string out;
  std::string fileName;
  int32_t number = 0;
  if (position(message, fileName, number))
    out += fileName + ":" + std::to_string(number) + ": ";
  switch (kind) {
  case MessageKind::Warning:
    out += "warning: ";
    break;
  case MessageKind::Error:
    out += "error: ";
    break;
  case MessageKind::Fatal:
    out += "fatal error: ";
    break;
  default:
    out += "internal error: ";
    break;
  }
  // The catalogue text is "KOLMA-<kind>-<code> : <text>\n": the code moves
  // to the end in brackets.
  std::string text = message.text();
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  // The first " : " ends the code, so later ones stay in the text: "KOLMA-Error-7 : a : b" becomes
  // "a : b [KOLMA-Error-7]". The 3 skips the separator itself.
  const size_t separator = text.find(" : ");
  if (separator == std::string::npos)
    return out + text + "\n";
  return out + text.substr(separator + 3) + " [" + text.substr(0, separator) + "]\n";
}

void MessageManager::collect(std::string &text) const {
  for (const Message *message : messages_) {
    // User messages are collected only for an open error file.
    if (message->kind() == MessageKind::User && !errorFile_.isOpen())
      continue;
    text += format(*message);
  }
}

std::string MessageManager::takeUnattachedText() {
  std::string text;
  // The swap empties the stored text, so each piece is handed out once and a second call returns
  // an empty string.
  text.swap(unattached_);
  return text;
}

void MessageManager::openErrorFile(const std::string &fileName, const std::string &programPath) {
  if (errorFile_.isOpen())
    raiseInternal("error", 6);
  // The length is tested first, so an overlong name is refused without an attempt to open it.
  if (fileName.size() > kMaxOpenedNameLength || !errorFile_.open(fileName))
    raiseFatal(MessageId::CannotOpenErrorFile, fileName);
  errorFile_.stream() << outputPath(programPath) << " ERROR/WARNING MESSAGE "
                      << outputPath(fileName) << " " << outputDateText() << "\n\n"
                      << kBannerTitle << "\n"
                      << kBannerNotice << "\n\n";
}

namespace {

// Whether message a goes before message b. Not a strict weak ordering
// (messages of different files never go before each other), so the list is
// sorted by a plain stable merge sort rather than a library sort.
bool goesBefore(const Message *a, const Message *b) {
  const MessageLine *la = a->sourceLine();
  const MessageLine *lb = b->sourceLine();
  // Messages without a line come first; two of them count as equal and keep their order.
  if (lb == nullptr)
    return false;
  if (la == nullptr)
    return true;
  if (la->sourceFileIdentity() != lb->sourceFileIdentity())
    return false;
  return la->lineNumber() < lb->lineNumber();
}

// Sorts the half-open range from begin to end; scratch must be at least as long as items, as both
// use the same indices. The right item is taken only when it goes strictly before the left one,
// which keeps equal items in order. Since files are not ordered among themselves, the result
// depends on the merge steps: A5, B1, A2 (file and line) stays as it is, because B1 is never taken
// before A5 and A2 waits behind it.
void mergeSort(std::vector<Message *> &items, std::vector<Message *> &scratch, size_t begin,
               size_t end) {
  if (end - begin < 2)
    return;
  const size_t middle = begin + (end - begin) / 2;
  mergeSort(items, scratch, begin, middle);
  mergeSort(items, scratch, middle, end);
  size_t left = begin, right = middle, out = begin;
  while (left < middle && right < end)
    scratch[out++] = goesBefore(items[right], items[left]) ? items[right++] : items[left++];
  while (left < middle)
    scratch[out++] = items[left++];
  while (right < end)
    scratch[out++] = items[right++];
  std::copy(scratch.begin() + begin, scratch.begin() + end, items.begin() + begin);
}

} // namespace

void MessageManager::printAll() {
  std::vector<Message *> scratch(messages_.size());
  mergeSort(messages_, scratch, 0, messages_.size());
  const bool gnu = diagnosticsFormat_ == DiagnosticsFormat::Gnu;
  if (errorFile_.isOpen()) {
    std::string text;
    collect(text);
    errorFile_.stream() << text;
  }
  // In the GNU format standard error gets the messages even when an error file is open; otherwise
  // it is used only without one. User messages never go there.
  if (gnu || !errorFile_.isOpen()) {
    std::string text;
    for (const Message *message : messages_) {
      if (message->kind() == MessageKind::User)
        continue;
      text += gnu ? gnuFormat(*message) : standardFormat(*message, false);
    }
    std::cerr << text;
    std::cerr.flush();
  }
  // Only the list is emptied, so a second call prints nothing again, while the counts and the exit
  // status remain for closeErrorFile.
  messages_.clear();
}

void MessageManager::closeErrorFile() {
  if (!errorFile_.isOpen())
    return;
  std::ostream &out = errorFile_.stream();
  // The counts cover the whole run, including messages already printed.
  if (errorCount_ + warningCount_ > 0)
    out << "\n";
  out << "END OF MESSAGE\n";
  const OutputFile::Commit result = errorFile_.commit();
  if (result == OutputFile::Commit::Written)
    return;
  // The error file can no longer take this message, so it goes straight to standard error. It is
  // not recorded, which is why the exit status is raised by hand below.
  Message *failure =
      makeFatal(result == OutputFile::Commit::SameAsInput ? MessageId::SameFileNameTwice
                                                          : MessageId::CannotOpenErrorFile,
                errorFile_.name());
  std::cerr << (diagnosticsFormat_ == DiagnosticsFormat::Gnu ? gnuFormat(*failure)
                                                             : format(*failure));
  std::cerr.flush();
  exitStatus_ = std::max(exitStatus_, static_cast<int32_t>(MessageKind::Fatal));
}

MessageManager &messageManager() {
  // Created on demand, so a call after destroyMessageManager starts with a new manager that lists
  // no earlier messages.
  if (!managerInstance)
    managerInstance = std::make_unique<MessageManager>();
  return *managerInstance;
}

void destroyMessageManager() { managerInstance.reset(); }

} // namespace kolma
