#include "base/error.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_set>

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
  std::string codes[kCatalogueSize];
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
    for (const Row &row : rows) {
      codes[row.index] = "KOLMA-" + std::string(kindWord(row.kind)) + "-" + std::string(row.code);
      formats[row.index] = codes[row.index] + " : " + std::string(row.text) + "\n";
      entries[row.index] = {row.index, row.kind, formats[row.index], codes[row.index], row.text};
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

// The names the messages' expansion records point at, one copy each; freed
// with the messages.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
std::unordered_set<std::string, NameHash, std::equal_to<>> &diagnosticNames() {
  static std::unordered_set<std::string, NameHash, std::equal_to<>> names;
  return names;
}

template <typename T, typename... Args> Message *registerMessage(Args &&...args) {
  registry().push_back(std::make_unique<T>(std::forward<Args>(args)...));
  return registry().back().get();
}

// The exit status a recorded message of the kind calls for (by name: the
// statuses happen to equal the kinds' catalogue numbers, which nothing here
// relies on).
int32_t exitStatusFor(MessageKind kind) {
  switch (kind) {
  case MessageKind::Error:
    return 2;
  case MessageKind::Fatal:
    return 3;
  case MessageKind::Internal:
    return 4;
  case MessageKind::Warning:
  case MessageKind::User:
    break;
  }
  return 0;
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

Message::Extras &Message::extras() {
  if (extras_ == nullptr)
    extras_ = std::make_unique<Extras>();
  return *extras_;
}

const std::string &Message::reason() const {
  static const std::string kNone;
  return extras_ != nullptr ? extras_->reason : kNone;
}

void Message::setReason(std::string reason) { extras().reason = std::move(reason); }

const std::vector<DiagnosticNote> &Message::notes() const {
  static const std::vector<DiagnosticNote> kNone;
  return extras_ != nullptr ? extras_->notes : kNone;
}

void Message::addNote(DiagnosticNote note) { extras().notes.push_back(std::move(note)); }

const std::optional<DiagnosticLocation> &Message::origin() const {
  static const std::optional<DiagnosticLocation> kNone;
  return extras_ != nullptr ? extras_->origin : kNone;
}

void Message::setOrigin(DiagnosticLocation origin) {
  if (!extras().origin)
    extras().origin = std::move(origin);
}

std::string Message::plainText() const {
  if (kind() == MessageKind::User) {
    std::string out = text();
    out.pop_back(); // the line feed
    return out;
  }
  // The text after "KOLMA-<kind>-<code> : ", from the catalogue row itself:
  // an argument may hold " : " too.
  return fillFormat(catalogueEntry(index_).text, first_, second_);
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

// A raised message may leave the expansions in progress before it is
// recorded: it takes their notes on its way out.
void raise(Message *message) {
  const MessageKind kind = message->kind();
  if (kind == MessageKind::Fatal || kind == MessageKind::Error)
    messageManager().takeBacktrace(*message);
  throw RaisedMessage{message};
}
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
void raiseFileFatal(MessageId id, std::string name, std::string reason) {
  Message *message = makeFatal(id, std::move(name));
  message->setReason(std::move(reason));
  raise(message);
}

void reportMessage(Message *message) {
  MessageKind kind = message->kind();
  if (kind == MessageKind::Fatal || kind == MessageKind::Internal)
    raise(message);
  messageManager().record(message);
}

void clearMessages() {
  registry().clear();
  diagnosticNames().clear();
}

DiagnosticConsumer::~DiagnosticConsumer() = default;
ExpansionBacktrace::~ExpansionBacktrace() = default;

const std::string *internDiagnosticName(std::string_view name) {
  auto &names = diagnosticNames();
  const auto found = names.find(name);
  return found != names.end() ? &*found : &*names.emplace(name).first;
}

ExpansionRecord::~ExpansionRecord() {
  // Each record this chain alone holds gives up its own outer record before
  // it goes, so that none is released from inside another's release.
  std::shared_ptr<const ExpansionRecord> next = std::move(outer);
  while (next != nullptr && next.use_count() == 1) {
    std::shared_ptr<const ExpansionRecord> after = std::move(next->outer);
    next = std::move(after);
  }
}

std::string describeExpansion(const ExpansionRecord &record, const ExpansionRecord *inner) {
  const std::string &name = *record.name;
  if (record.kind == ExpansionRecord::Kind::Loop)
    return "in '" + name + "' loop";
  const bool callsMacro = inner != nullptr && inner->kind != ExpansionRecord::Kind::Loop;
  return (callsMacro ? "expanded from macro '" : "in macro '") + name + "'";
}

std::string catalogueLine(const Diagnostic &diagnostic, const ReproducibleOutput &names) {
  std::string out;
  if (diagnostic.kind != MessageKind::User && diagnostic.location) {
    out += names.outputPath(diagnostic.location->file);
    out += ' ';
    out += std::to_string(diagnostic.location->line);
    out += " : ";
  }
  if (!diagnostic.code.empty()) {
    out += diagnostic.code;
    out += " : ";
  }
  out += diagnostic.text;
  out += '\n';
  return out;
}

// An error file still open here was not completed: its form drops the
// partial copy.
MessageManager::~MessageManager() = default;

void MessageManager::record(Message *message) {
  const MessageKind kind = message->kind();
  const bool counted =
      kind == MessageKind::Error || kind == MessageKind::Fatal || kind == MessageKind::Internal;
  exitStatus_ = std::max(exitStatus_, exitStatusFor(kind));
  if (kind == MessageKind::Warning)
    ++warningCount_;
  else if (counted)
    ++errorCount_;
  if (currentLine_ != nullptr && kind == MessageKind::User) {
    // A user message keeps no source line (the catalogue form and the error
    // file show its text alone, in their order); the forms that show it as
    // a diagnostic of its own place it at the line that wrote it.
    DiagnosticLocation location;
    if (position(currentLine_, location.file, location.line))
      message->setOrigin(std::move(location));
    takeBacktrace(*message);
  } else if (currentLine_ != nullptr && kind != MessageKind::Internal) {
    message->setSourceLine(currentLine_);
    takeBacktrace(*message);
    std::string text = format(*message);
    if (currentLine_->lineNumber() > 0)
      currentLine_->attachMessage(text);
    else
      unattached_ += text;
  }
  messages_.push_back(message);
}

void MessageManager::takeBacktrace(Message &message) const {
  if (backtrace_ == nullptr || message.hasBacktrace())
    return;
  message.setBacktrace(backtrace_->capture());
}

bool MessageManager::position(const MessageLine *line, std::string &fileName,
                              int32_t &number) const {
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
  number = overrideNumber;
  if (!overridden) {
    number = line->lineNumber();
    if (number <= 0)
      return false;
  }
  return true;
}

Diagnostic MessageManager::diagnostic(const Message &message, bool withNotes) const {
  Diagnostic out;
  out.kind = message.kind();
  out.index = message.index();
  if (out.kind != MessageKind::User)
    out.code = catalogueEntry(message.index()).code;
  out.text = message.plainText();
  out.reason = message.reason();
  DiagnosticLocation location;
  if (position(message.sourceLine(), location.file, location.line))
    out.location = std::move(location);
  out.origin = message.origin();
  if (!withNotes)
    return out;
  // A line the options generated has no place in a file: the note shows
  // its text, so that the option can be found.
  const MessageLine *line = message.sourceLine();
  if (line != nullptr && !out.location) {
    const std::string text = line->lineText();
    if (!text.empty())
      out.notes.push_back(
          DiagnosticNote{std::nullopt, "in the line the options generated: '" + text + "'"});
  }
  out.notes.insert(out.notes.end(), message.notes().begin(), message.notes().end());
  const ExpansionRecord *inner = nullptr;
  for (const ExpansionRecord *record = message.backtrace().get(); record != nullptr;
       record = record->outer.get()) {
    DiagnosticNote note{std::nullopt, describeExpansion(*record, inner)};
    if (record->file != nullptr)
      note.location = DiagnosticLocation{*record->file, record->line};
    out.notes.push_back(std::move(note));
    inner = record;
  }
  // The notes of macro expansions follow -GN like the message's position.
  if (!messageFileName_.empty())
    for (DiagnosticNote &note : out.notes)
      if (note.location)
        note.location->file = messageFileName_;
  return out;
}

std::string MessageManager::format(const Message &message) const {
  Diagnostic value;
  value.kind = message.kind();
  if (value.kind != MessageKind::User) {
    value.code = catalogueEntry(message.index()).code;
    DiagnosticLocation location;
    if (position(message.sourceLine(), location.file, location.line))
      value.location = std::move(location);
  }
  value.text = message.plainText();
  return catalogueLine(value, *fileNames_);
}

void MessageManager::collect(std::string &text) const {
  for (const Message *message : messages_) {
    if (message->kind() == MessageKind::User && !errorFileOpen())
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

void MessageManager::setStandardError(std::unique_ptr<DiagnosticConsumer> consumer,
                                      bool alongsideErrorFile) {
  standardError_ = std::move(consumer);
  standardErrorAlongsideErrorFile_ = alongsideErrorFile;
  standardErrorBegun_ = false;
}

void MessageManager::openErrorFile(const std::string &fileName, const std::string &programPath) {
  if (errorFile_ != nullptr || errorFileOpener_ == nullptr)
    raiseInternal("error", 6);
  errorFile_ = errorFileOpener_(fileName, programPath);
  errorFile_->begin();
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

bool MessageManager::printsOnStandardError() const {
  return standardError_ != nullptr && (standardErrorAlongsideErrorFile_ || !errorFileOpen());
}

void MessageManager::printAll() {
  std::vector<Message *> scratch(messages_.size());
  mergeSort(messages_, scratch, 0, messages_.size());
  const bool toStandardError = printsOnStandardError();
  if (toStandardError && !standardErrorBegun_) {
    standardError_->begin();
    standardErrorBegun_ = true;
  }
  const bool withNotes = (errorFile_ != nullptr && errorFile_->showsNotes()) ||
                         (toStandardError && standardError_->showsNotes());
  for (const Message *message : messages_) {
    const Diagnostic value = diagnostic(*message, withNotes);
    if (errorFile_ != nullptr)
      errorFile_->handle(value);
    if (toStandardError)
      standardError_->handle(value);
  }
  messages_.clear();
}

// A failure to complete the error file is shown on standard error whatever
// the form, and makes the exit status 3.
void MessageManager::closeErrorFile() {
  if (errorFile_ == nullptr)
    return;
  Message *failure = errorFile_->finish(totals());
  errorFile_.reset();
  if (failure == nullptr)
    return;
  exitStatus_ = std::max(exitStatus_, exitStatusFor(MessageKind::Fatal));
  showOnStandardError(*failure);
}

void MessageManager::showOnStandardError(const Message &message) {
  if (standardError_ == nullptr)
    return;
  if (!standardErrorBegun_) {
    standardError_->begin();
    standardErrorBegun_ = true;
  }
  standardError_->handle(diagnostic(message, standardError_->showsNotes()));
}

void MessageManager::finishStandardError() {
  if (standardError_ == nullptr || !standardErrorBegun_)
    return;
  standardError_->finish(totals());
  standardErrorBegun_ = false;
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
