#include "output/dependency_writer.h"

#include <cstdio>

#include "base/error.h"
#include "base/output_file.h"
#include "base/platform.h"

namespace kolma {

namespace {

// Characters that ninja ends a name at ('"', '&', '\'', ';', '<', '>', '?',
// '^', '`', '|', '*'), or that make reads as a pattern ('%'), a variable
// assignment ('=') or a wildcard ('[', with '*' and '?').
constexpr std::string_view kUnwritable = "\"&';<>?^`|*%=[";

// Characters written behind a backslash.
constexpr std::string_view kEscaped = " #:";

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// make reads "lib(member)" as a member of an archive.
bool isArchiveMember(std::string_view name) {
  const size_t open = name.find('(');
  return open != std::string_view::npos && open > 0 && name.back() == ')';
}

} // namespace

std::optional<std::string> ruleName(std::string_view name) {
  // make expands a leading '~' to a home folder.
  if (name.empty() || name.front() == '~' || isArchiveMember(name))
    return std::nullopt;
  std::string out;
  out.reserve(name.size() + 8);
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (isControl(c) || kUnwritable.find(c) != std::string_view::npos)
      return std::nullopt;
    if (c == '\\') {
      // A backslash before an escaped character or '$' (or at the end) would
      // be read with it as one escape; any other backslash reads as itself.
      const bool last = i + 1 == name.size();
      if (last || name[i + 1] == '$' || kEscaped.find(name[i + 1]) != std::string_view::npos)
        return std::nullopt;
    } else if (kEscaped.find(c) != std::string_view::npos) {
      out += '\\';
    } else if (c == '$') {
      out += '$';
    }
    out += c;
  }
  return out;
}

std::string dependencyRules(const std::vector<std::string> &targets,
                            const std::vector<std::string> &prerequisites, bool firstIsSource) {
  std::vector<std::string> written;
  written.reserve(prerequisites.size());
  for (const std::string &name : prerequisites) {
    std::optional<std::string> rule = ruleName(name);
    if (!rule)
      raiseFatal(MessageId::NameNotInDependencyRule, name);
    written.push_back(std::move(*rule));
  }
  std::string rules;
  for (size_t i = 0; i < targets.size(); ++i) {
    const std::optional<std::string> target = ruleName(targets[i]);
    if (!target)
      raiseFatal(MessageId::NameNotInDependencyRule, targets[i]);
    if (i != 0)
      rules += ' ';
    rules += *target;
  }
  rules += ':';
  for (const std::string &name : written) {
    rules += ' ';
    rules += name;
  }
  rules += '\n';
  for (size_t i = firstIsSource ? 1 : 0; i < written.size(); ++i) {
    rules += written[i];
    rules += ":\n";
  }
  return rules;
}

bool isDependencyRules(std::string_view text) {
  if (text.empty() || text.back() != '\n')
    return false;
  bool first = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const bool rule =
        first ? line.find(": ") != std::string_view::npos || (!line.empty() && line.back() == ':')
              : line.size() > 1 && line.back() == ':';
    if (!rule)
      return false;
    first = false;
  }
  return true;
}

void writeDependencyFile(const std::string &fileName, const std::string &rules,
                         const FilesRead &inputs) {
  OutputFile out(inputs);
  out.openOrRaise(fileName, MessageId::CannotOpenOutputFile);
  out.stream() << rules;
  out.commitOrRaise(MessageId::CannotOpenOutputFile);
}

void removeDependencyFile(const std::string &fileName) {
  if (!platform::isReadableRegularFile(fileName))
    return;
  constexpr size_t kLargestRules = size_t{64} << 20;
  const std::optional<std::string> old = platform::readTextFile(fileName, kLargestRules);
  if (old && isDependencyRules(*old))
    std::remove(fileName.c_str());
}

} // namespace kolma
