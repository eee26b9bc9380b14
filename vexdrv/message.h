// Driver messages: warnings are printed at once (unless suppressed); a fatal
// message removes the temporary files and ends the process with status 255.
// Printing a message needs no memory of its own, so that running out of
// memory can still be reported.
#pragma once

#include <string>
#include <string_view>

namespace vexdrv {

enum class MessageId {
#define VEXDRV_MESSAGE(name, kind, text) name,
#include "messages.def"
#undef VEXDRV_MESSAGE
};

enum class MessageKind { Warning, Fatal };

/// The catalogue row of a message.
MessageKind messageKind(MessageId id);
std::string_view messageText(MessageId id);

/// The printed line of a message, without its line feed.
std::string formatMessage(MessageId id, std::string_view first = {}, std::string_view second = {});

/// Prints a warning unless warnings are suppressed.
void warning(MessageId id, std::string_view first = {}, std::string_view second = {});

/// Prints a fatal message, removes the temporary files and exits with 255.
[[noreturn]] void fatal(MessageId id, std::string_view first = {}, std::string_view second = {});

/// Ends the run: removes the temporary files and exits with the status given.
/// Standard output is flushed first; when it cannot be written (a full disk,
/// a closed pipe) the failure is reported and the status is 255.
[[noreturn]] void finishRun(int status);

/// Flushes standard output; fatal when what was written to it is lost.
void flushStandardOutput();

} // namespace vexdrv
