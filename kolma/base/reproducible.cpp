/*
 * Rewrites path prefixes and picks the output date from one process-wide state. The setters fill
 * that state, and the path and date functions read it on each call, so a setting affects only text
 * produced after it. The parse functions leave the state alone; their results count once passed to
 * the setters.
 */
#include "base/reproducible.h"

#include <utility>
#include <vector>

#include "base/platform.h"

namespace kolma {

namespace {

struct PrefixMapping {
  std::string from;
  std::string to;
};

struct ReproducibleOutput {
  std::vector<PrefixMapping> mappings;
  std::optional<int64_t> time;
};

ReproducibleOutput &state() {
  static ReproducibleOutput instance;
  return instance;
}

// 9999-12-31 23:59:59 UTC: later dates do not fit the four-digit year.
constexpr int64_t kLatestEpoch = 253402300799;

} // namespace

void addFilePrefixMapping(std::string from, std::string to) {
  state().mappings.push_back({std::move(from), std::move(to)});
}

// On false both outputs keep their old values; "a=b=c" gives "a" and "b=c".
bool parseFilePrefixMapping(std::string_view value, std::string &from, std::string &to) {
  const size_t equals = value.find('=');
  if (equals == std::string_view::npos || equals == 0)
    return false;
  from = value.substr(0, equals);
  to = value.substr(equals + 1);
  return true;
}

std::string outputPath(std::string_view path) {
  // Bytes are compared, not whole path parts: mapping "/src" to "X" turns "/src2/a" into "X2/a".
  for (const PrefixMapping &mapping : state().mappings)
    if (path.starts_with(mapping.from))
      return mapping.to + std::string(path.substr(mapping.from.size()));
  return std::string(path);
}

std::string outputPathsInText(std::string_view text) {
  const std::vector<PrefixMapping> &mappings = state().mappings;
  if (mappings.empty())
    return std::string(text);
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const PrefixMapping *found = nullptr;
    for (const PrefixMapping &mapping : mappings) {
      // An empty prefix would match everywhere without moving `at`, so the loop would never end.
      if (!mapping.from.empty() && text.substr(at).starts_with(mapping.from)) {
        found = &mapping;
        break;
      }
    }
    if (found != nullptr) {
      out += found->to;
      at += found->from.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

void setOutputTime(std::optional<int64_t> secondsSinceEpoch) { state().time = secondsSinceEpoch; }

std::optional<int64_t> parseSourceDateEpoch(std::string_view text) {
  // Twelve digits stay below 10^12, so `seconds` cannot overflow before the range check.
  if (text.empty() || text.size() > 12)
    return std::nullopt;
  int64_t seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds > kLatestEpoch)
    return std::nullopt;
  return seconds;
}

std::string outputDateText() {
  // Tests presence, not value: a time of 0 still gives the 1970 date.
  if (const std::optional<int64_t> time = state().time)
    return platform::utcTimeText(*time);
  return platform::localTimeText();
}

void resetReproducibleOutput() { state() = ReproducibleOutput{}; }

} // namespace kolma
