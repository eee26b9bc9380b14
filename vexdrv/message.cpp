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

void printMessage(MessageId id, std::string_view first, std::string_view second) {
  // Standard output is buffered: flush it first so that the streams keep
  // their order when both go to one file.
  std::cout.flush();
  std::cerr << formatMessage(id, first, second) << '\n';
  std::cerr.flush();
}

} // namespace

MessageKind messageKind(MessageId id) { return kCatalogue[static_cast<std::size_t>(id)].kind; }

std::string_view messageText(MessageId id) { return kCatalogue[static_cast<std::size_t>(id)].text; }

std::string formatMessage(MessageId id, std::string_view first, std::string_view second) {
  std::string line = messageKind(id) == MessageKind::Fatal ? "vexdrv-Fatal-" : "vexdrv-Warning-";
  std::string_view text = messageText(id);
  std::string_view arguments[] = {first, second};
  std::size_t used = 0;
  // The arguments are inserted as plain text, never used as a format.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%' && at + 1 < text.size() && text[at + 1] == 's' && used < 2) {
      line += arguments[used++];
      ++at;
    } else {
      line += text[at];
    }
  }
  return line;
}

void warning(MessageId id, std::string_view first, std::string_view second) {
  if (!gDriver.warningsSuppressed)
    printMessage(id, first, second);
}

void fatal(MessageId id, std::string_view argument) {
  printMessage(id, argument, {});
  finishRun(255);
}

void finishRun(int status) {
  std::cout.flush();
  removeTemporaryFiles();
  std::exit(status);
}

} // namespace vexdrv
