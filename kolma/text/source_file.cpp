// Source files: the registry that owns them, their numbers, the include
// tree, #line overrides and the definitions listed under each file.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "text/line.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "line";

std::vector<std::unique_ptr<SourceFile>> &sourceFileRegistry() {
  static std::vector<std::unique_ptr<SourceFile>> files;
  return files;
}

// The files by number (entry 0 null), what sourceFileOf() reads.
std::vector<SourceFile *> &sourceFileNumbers() {
  static std::vector<SourceFile *> files(1, nullptr);
  return files;
}

std::unordered_set<std::string> &overrideNames() {
  static std::unordered_set<std::string> names;
  return names;
}

} // namespace

SourceFile *SourceFile::create(std::string name, int32_t level) {
  auto &files = sourceFileRegistry();
  files.push_back(std::make_unique<SourceFile>(std::move(name), level));
  SourceFile *file = files.back().get();
  auto &numbers = sourceFileNumbers();
  if (numbers.size() > UINT32_MAX)
    raiseInternal(kModule, 7);
  file->number_ = static_cast<uint32_t>(numbers.size());
  numbers.push_back(file);
  source_files::table = numbers.data();
  return file;
}

void clearSourceFiles() {
  sourceFileRegistry().clear();
  sourceFileNumbers().assign(1, nullptr);
  source_files::table = sourceFileNumbers().data();
  overrideNames().clear();
}

std::string_view internOverrideName(std::string_view name) {
  return *overrideNames().emplace(name).first;
}

void SourceFile::numberLoadedLines(const std::vector<LineBuffer *> &lines) {
  for (LineBuffer *line : lines)
    line->setLoadOrdinal(nextOrdinal_++);
}

void SourceFile::addOverride(int32_t fromOrdinal, int32_t firstNumber, std::string_view name) {
  while (!overrides_.empty() && overrides_.back().fromOrdinal >= fromOrdinal)
    overrides_.pop_back();
  overrides_.push_back(OverrideMark{fromOrdinal, firstNumber, internOverrideName(name)});
}

bool SourceFile::overrideFor(int32_t ordinal, LineOverride &result) const {
  auto after = std::upper_bound(
      overrides_.begin(), overrides_.end(), ordinal,
      [](int32_t wanted, const OverrideMark &mark) { return wanted < mark.fromOrdinal; });
  if (ordinal <= 0 || after == overrides_.begin())
    return false;
  const OverrideMark &mark = *(after - 1);
  result.lineNumber = mark.firstNumber + (ordinal - mark.fromOrdinal);
  result.fileName = mark.name;
  return true;
}

void SourceFile::addChild(SourceFile *child) {
  if (child->level_ != level_ + 1)
    raiseInternal(kModule, 1);
  child->ancestors_ = ancestors_;
  child->ancestors_.push_back(this);
  children_.push_back(child);
}

bool SourceFile::commonAncestor(const SourceFile &other, int32_t &index) const {
  const size_t shared = std::min(ancestors_.size(), other.ancestors_.size());
  size_t matched = 0;
  while (matched < shared && ancestors_[matched] == other.ancestors_[matched])
    ++matched;
  if (matched == 0)
    return false;
  index = static_cast<int32_t>(matched - 1);
  return true;
}

void SourceFile::appendListing(LineBuffer *line) {
  while (line->origin() != nullptr)
    line = line->origin();
  if (line->listed())
    return;
  listed_.push_back(line);
  line->setListed();
}

std::string SourceFile::listing() const {
  std::string text;
  for (const LineBuffer *line : listed_)
    text += line->listingText();
  return text;
}

void SourceFile::appendListingOfAll(const std::vector<LineBuffer *> &lines) {
  for (LineBuffer *line : lines)
    appendListing(line);
}

// Lines are many: one interface pointer, the run, the side record and six
// 4-byte fields.
static_assert(sizeof(void *) != 8 || sizeof(LineBuffer) == 48);
static_assert(kLineLengthLimit < (1 << 17) - 1, "a source length fits its field");

} // namespace kolma
