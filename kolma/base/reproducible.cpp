#include "base/reproducible.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/platform.h"

namespace kolma {

namespace {

// 9999-12-31 23:59:59 UTC: later dates do not fit the four-digit year.
constexpr int64_t kLatestEpoch = 253402300799;

} // namespace

// The old prefixes as a tree of characters. A node that ends a prefix holds
// the first mapping given with it. Finding the first mapping that matches at
// a place walks down the tree as far as the text agrees with some prefix, so
// it costs the length of the longest prefix there, not one comparison per
// mapping: a command line with thousands of --file-prefix-map words is
// rewritten in time linear in their number.
//
//     mappings /a=X, /ab=Y   root -/-> n1 -a-> n2 (0) -b-> n3 (1)
//     at "/abc": n2 ends mapping 0, n3 mapping 1; the first given, 0, wins
void ReproducibleOutput::PrefixTree::add(std::string_view prefix, size_t mapping) {
  size_t node = 0;
  for (const char c : prefix) {
    const auto [edge, added] = edges_.try_emplace(key(node, c), firstMapping_.size());
    if (added)
      firstMapping_.push_back(kNone);
    node = edge->second;
  }
  if (firstMapping_[node] == kNone)
    firstMapping_[node] = mapping;
}

size_t ReproducibleOutput::PrefixTree::firstMatch(std::string_view text, bool emptyMatches) const {
  size_t best = emptyMatches ? firstMapping_[0] : kNone;
  size_t node = 0;
  for (const char c : text) {
    const auto edge = edges_.find(key(node, c));
    if (edge == edges_.end())
      break;
    node = edge->second;
    best = std::min(best, firstMapping_[node]);
  }
  return best;
}

const ReproducibleOutput &ReproducibleOutput::asIs() {
  static const ReproducibleOutput none;
  return none;
}

void ReproducibleOutput::addFilePrefixMapping(std::string from, std::string to) {
  prefixes_.add(from, mappings_.size());
  mappings_.push_back({std::move(from), std::move(to)});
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

std::string ReproducibleOutput::outputPath(std::string_view path) const {
  const size_t found = prefixes_.firstMatch(path, true);
  if (found == PrefixTree::kNone)
    return std::string(path);
  const PrefixMapping &mapping = mappings_[found];
  return mapping.to + std::string(path.substr(mapping.from.size()));
}

std::string ReproducibleOutput::outputPathsInText(std::string_view text) const {
  if (mappings_.empty())
    return std::string(text);
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t found = prefixes_.firstMatch(text.substr(at), false);
    if (found != PrefixTree::kNone) {
      const PrefixMapping &mapping = mappings_[found];
      out += mapping.to;
      at += mapping.from.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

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

std::string ReproducibleOutput::outputDateText() const {
  if (time_)
    return platform::utcTimeText(*time_);
  return platform::localTimeText();
}

} // namespace kolma
