// A SARIF 2.1.0 log on standard error, written whole when the run ends:
//
//   {"$schema": ..., "version": "2.1.0", "runs": [{
//     "tool": {"driver": {"name": "kolma", "version": "2.02",
//                         "rules": [{"id": "KOLMA-Fatal-001", ...}, ...]}},
//     "results": [{"ruleId": "KOLMA-Error-240", "ruleIndex": 35,
//                  "level": "error", "message": {"text": "Syntax error"},
//                  "locations": [...], "relatedLocations": [...]}]}]}
//
// One rule per catalogue row, in index order, so that a result's ruleIndex
// is its catalogue index, then the rule of the texts of ?msg_stderr: where
// this log is standard error, such a text is a result of level "note" at
// the line that wrote it (the catalogue's own row 98 says nothing of
// them: user messages only borrow its index). The notes of a diagnostic (the macro backtrace,
// an option hint) are its related locations. Texts that are not valid UTF-8
// have their stray bytes replaced by U+FFFD: the log must be UTF-8.
#include "base/banner.h"
#include "base/error.h"
#include "output/diagnostic_consumers.h"

namespace kolma {

namespace {

constexpr std::string_view kSchema = "https://json.schemastore.org/sarif-2.1.0.json";
// The rule after the catalogue's rows.
constexpr std::string_view kUserMessageRule = "KOLMA-msg_stderr";
constexpr int32_t kUserMessageRuleIndex = kCatalogueSize;

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
size_t utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  if (length == 0 || text.size() < length)
    return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      return 0;
  const auto second = static_cast<unsigned char>(text[1]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0; // overlong forms, surrogates, beyond U+10FFFF
  return length;
}

void appendJsonString(std::string &out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    const size_t length = utf8SequenceLength(text);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out += '"';
}

// A file name as a URI reference: absolute paths become file:// URIs;
// every byte but the unreserved characters and '/' is percent-encoded.
std::string fileUri(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = !path.empty() && path[0] == '/' ? "file://" : "";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// A SARIF location object: the physical location when there is one, the
// message when there is one.
void appendLocation(std::string &out, const std::optional<DiagnosticLocation> &location,
                    const std::string *message, int id) {
  out += '{';
  bool first = true;
  auto separate = [&] {
    if (!first)
      out += ',';
    first = false;
  };
  if (id >= 0) {
    separate();
    out += "\"id\":" + std::to_string(id);
  }
  if (location) {
    separate();
    out += "\"physicalLocation\":{\"artifactLocation\":{\"uri\":";
    appendJsonString(out, fileUri(location->file));
    out += '}';
    // Lines are counted from 1; a #line 0 position names the file alone.
    if (location->line >= 1)
      out += ",\"region\":{\"startLine\":" + std::to_string(location->line) + '}';
    out += '}';
  }
  if (message != nullptr) {
    separate();
    out += "\"message\":{\"text\":";
    appendJsonString(out, *message);
    out += '}';
  }
  out += '}';
}

class SarifConsumer final : public DiagnosticConsumer {
public:
  explicit SarifConsumer(std::ostream &out) : out_(out) {}

  void handle(const Diagnostic &diagnostic) override {
    const bool user = diagnostic.kind == MessageKind::User;
    std::string &out = results_;
    if (!out.empty())
      out += ',';
    out += "\n    {\"ruleId\":";
    appendJsonString(out, user ? kUserMessageRule : diagnostic.code);
    out += ",\"ruleIndex\":" + std::to_string(user ? kUserMessageRuleIndex : diagnostic.index);
    out += ",\"level\":";
    out += user                                      ? "\"note\""
           : diagnostic.kind == MessageKind::Warning ? "\"warning\""
                                                     : "\"error\"";
    std::string text = diagnostic.text;
    if (!diagnostic.reason.empty())
      text += ": " + diagnostic.reason;
    out += ",\"message\":{\"text\":";
    appendJsonString(out, text);
    out += '}';
    if (const std::optional<DiagnosticLocation> &location = shownLocation(diagnostic)) {
      out += ",\"locations\":[";
      appendLocation(out, location, nullptr, -1);
      out += ']';
    }
    if (!diagnostic.notes.empty()) {
      out += ",\"relatedLocations\":[";
      int id = 0;
      for (const DiagnosticNote &note : diagnostic.notes) {
        if (id > 0)
          out += ',';
        appendLocation(out, note.location, &note.text, id++);
      }
      out += ']';
    }
    out += '}';
  }

  Message *finish(const DiagnosticTotals &) override {
    std::string log = "{\"$schema\":";
    appendJsonString(log, kSchema);
    log += ",\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{\"name\":\"kolma\","
           "\"version\":";
    appendJsonString(log, kVersionNumber);
    log += ",\"rules\":[";
    for (int32_t index = 0; index < kCatalogueSize; ++index) {
      const CatalogueEntry &entry = catalogueEntry(index);
      if (index > 0)
        log += ',';
      log += "\n    {\"id\":";
      appendJsonString(log, entry.code);
      log += ",\"shortDescription\":{\"text\":";
      appendJsonString(log, entry.text);
      log += "},\"defaultConfiguration\":{\"level\":";
      log += entry.kind == MessageKind::Warning ? "\"warning\"" : "\"error\"";
      log += "}}";
    }
    log += ",\n    {\"id\":";
    appendJsonString(log, kUserMessageRule);
    log += ",\"shortDescription\":{\"text\":\"A text written by ?msg_stderr\"},"
           "\"defaultConfiguration\":{\"level\":\"note\"}}";
    log += "]}},\"results\":[";
    log += results_;
    log += "]}]}\n";
    out_ << log << std::flush;
    results_.clear();
    return nullptr;
  }

private:
  std::ostream &out_;
  std::string results_;
};

} // namespace

std::unique_ptr<DiagnosticConsumer> makeSarifConsumer(std::ostream &out,
                                                      const DiagnosticFormSettings &) {
  return std::make_unique<SarifConsumer>(out);
}

} // namespace kolma
