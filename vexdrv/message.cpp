#include "message.h"

#include "driver.h"
#include "platform.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vexdrv {
namespace {

struct MessageRow {
  MessageKind kind;
  std::string_view text;
};

constexpr std::array kCatalogue = {
#define VEXDRV_MESSAGE(name, kind, text) MessageRow{MessageKind::kind, text},
#include "messages.def"
#undef VEXDRV_MESSAGE
};

// Passes the pieces of a message's printed line, without its line feed, to
// the sink: the prefix, the text with each "%s" replaced by the next
// argument. The arguments are inserted as plain text, never used as a format.
template <typename Sink>
void messagePieces(MessageId id, std::string_view first, std::string_view second, Sink sink) {
  sink(messageKind(id) == MessageKind::Fatal ? "vexdrv-Fatal-" : "vexdrv-Warning-");
  std::string_view text = messageText(id);
  std::string_view arguments[] = {first, second};
  std::size_t used = 0;
  std::size_t start = 0;
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] == '%' && text[at + 1] == 's' && used < 2) {
      sink(text.substr(start, at - start));
      sink(arguments[used++]);
      start = at + 2;
      ++at;
    }
  }
  sink(text.substr(start));
}

void printMessage(MessageId id, std::string_view first, std::string_view second) {
  // Standard output is buffered: flush it first so that the streams keep
  // their order when both go to one file.
  std::cout.flush();
  messagePieces(id, first, second, [](std::string_view piece) { std::cerr << piece; });
  std::cerr << '\n';
  std::cerr.flush();
}

bool writeFailureReported = false;

} // namespace

MessageKind messageKind(MessageId id) { return kCatalogue[static_cast<std::size_t>(id)].kind; }

std::string_view messageText(MessageId id) { return kCatalogue[static_cast<std::size_t>(id)].text; }

std::string formatMessage(MessageId id, std::string_view first, std::string_view second) {
  std::string line;
  messagePieces(id, first, second, [&line](std::string_view piece) { line += piece; });
  return line;
}

void warning(MessageId id, std::string_view first, std::string_view second) {
  if (!gDriver.warningsSuppressed)
    printMessage(id, first, second);
}

void fatal(MessageId id, std::string_view first, std::string_view second) {
  printMessage(id, first, second);
  finishRun(255);
}

void flushStandardOutput() {
  if (writeFailureReported || std::cout.flush())
    return;
  // Reported once: the fatal message's own clean-up flushes again.
  writeFailureReported = true;
  fatal(MessageId::CannotWrite, "standard output");
}

void finishRun(int status) {
  flushStandardOutput();
  removeTemporaryFiles();
  std::exit(status);
}

} // namespace vexdrv
