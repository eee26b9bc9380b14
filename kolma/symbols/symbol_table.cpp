#include "symbols/symbol_table.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "base/error.h"
#include "symbols/symbol.h"
#include "text/token.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "symbol_table";

struct ReservedWordRow {
  int32_t id;
  std::string_view text;
};

constexpr ReservedWordRow kPreprocessorWords[] = {
#define KOLMA_PREPROCESSOR_WORD(name, id, text) {id, text},
#include "symbols/reserved_words.def"
};

constexpr ReservedWordRow kMacroWords[] = {
#define KOLMA_MACRO_WORD(name, id, text) {id, text},
#include "symbols/reserved_words.def"
};

static_assert(std::size(kPreprocessorWords) == 11);
static_assert(std::size(kMacroWords) == 43);

std::string_view textOfId(std::span<const ReservedWordRow> rows, int32_t id) {
  for (const ReservedWordRow &row : rows)
    if (row.id == id)
      return row.text;
  raiseInternal(kModule, 1);
}

// Off under --no-identifier-limit; set once per run.
bool identifierLimitEnabled = true;

bool identifierLimitApplies(std::size_t length) {
  return length > kIdentifierLimit && identifierLimitEnabled;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

void setIdentifierLimit(bool enabled) { identifierLimitEnabled = enabled; }

std::string_view reservedWordText(PreprocessorWord word) {
  return textOfId(kPreprocessorWords, static_cast<int32_t>(word));
}

std::string_view reservedWordText(MacroWord word) {
  return textOfId(kMacroWords, static_cast<int32_t>(word));
}

std::string limitIdentifier(std::string name) {
  if (identifierLimitApplies(name.size())) {
    reportMessage(makeWarning(MessageId::IdentifierTooLong));
    name.resize(kIdentifierLimit);
  }
  return name;
}

SymbolTable::SymbolTable() = default;
SymbolTable::~SymbolTable() = default;

std::size_t SymbolTable::slotOf(std::string_view name, uint64_t hash) const {
  const std::size_t mask = entries_.size() - 1;
  for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
    const Entry &entry = entries_[index];
    if (entry.symbol == nullptr || (entry.hash == hash && entry.symbol->getName() == name))
      return index;
  }
}

void SymbolTable::growEntries() {
  std::vector<Entry> old(std::max<std::size_t>(8, entries_.size() * 2));
  old.swap(entries_);
  const std::size_t mask = entries_.size() - 1;
  for (const Entry &entry : old) {
    if (entry.symbol == nullptr)
      continue;
    std::size_t index = entry.hash & mask;
    while (entries_[index].symbol != nullptr)
      index = (index + 1) & mask;
    entries_[index] = entry;
  }
}

Symbol *SymbolTable::find(std::string_view key) const {
  if (entryCount_ == 0)
    return nullptr;
  return entries_[slotOf(key, hashText(key))].symbol;
}

Symbol *SymbolTable::lookup(std::string_view name, bool warnTruncation) const {
  const bool cut = identifierLimitApplies(name.size());
  Symbol *symbol = find(cut ? name.substr(0, kIdentifierLimit) : name);
  if (symbol != nullptr && cut && warnTruncation)
    reportMessage(makeWarning(MessageId::IdentifierTooLong));
  return symbol;
}

SymbolTable::Remembered &SymbolTable::rememberedSlot(const Token *name) const {
  const auto slotFor = [](const std::vector<Remembered> &slots, const Token *token) {
    // Tokens are at least 8-byte aligned: the bits above that are mixed.
    const auto key = reinterpret_cast<uintptr_t>(token) >> 3;
    return static_cast<std::size_t>(key * 0x9E3779B97F4A7C15ull >> 20) & (slots.size() - 1);
  };
  if ((rememberedCount_ + 1) * 2 > remembered_.size()) {
    // A cache: once at its largest it starts again empty, so that the many
    // names seen once (labels) neither grow it without end nor crowd it.
    if (remembered_.size() >= kMaxRemembered) {
      std::fill(remembered_.begin(), remembered_.end(), Remembered{});
      rememberedCount_ = 0;
    }
  }
  if ((rememberedCount_ + 1) * 2 > remembered_.size()) {
    std::vector<Remembered> old(std::max<std::size_t>(8, remembered_.size() * 2));
    old.swap(remembered_);
    for (const Remembered &entry : old) {
      if (entry.token == nullptr)
        continue;
      std::size_t index = slotFor(remembered_, entry.token);
      while (remembered_[index].token != nullptr)
        index = (index + 1) & (remembered_.size() - 1);
      remembered_[index] = entry;
    }
  }
  std::size_t index = slotFor(remembered_, name);
  while (remembered_[index].token != nullptr && remembered_[index].token != name)
    index = (index + 1) & (remembered_.size() - 1);
  return remembered_[index];
}

Symbol *SymbolTable::lookup(const Token *name, bool warnTruncation) const {
  if (name->length() > kIdentifierLimit)
    return lookup(std::string_view(name->text()), warnTruncation);
  Remembered &slot = rememberedSlot(name);
  if (slot.token == name && slot.generation == generation_)
    return slot.symbol;
  // The virtual lookup: a derived table's rules apply. It reports at most
  // a warning, and touches no remembered answer.
  Symbol *symbol = lookup(std::string_view(name->text()), warnTruncation);
  if (slot.token == nullptr) {
    slot.token = name;
    ++rememberedCount_;
  }
  slot.symbol = symbol;
  slot.generation = generation_;
  return symbol;
}

void SymbolTable::add(Symbol *symbol) {
  const std::string &name = symbol->getName();
  if ((entryCount_ + 1) * 2 > entries_.size())
    growEntries();
  const uint64_t hash = hashText(name);
  Entry &entry = entries_[slotOf(name, hash)];
  if (entry.symbol != nullptr)
    raiseInternal(kModule, 1);
  entry = Entry{hash, symbol};
  ++entryCount_;
  ++generation_;
  if (symbol->is(SymbolKind::Reserved)) {
    longestReservedName_ = std::max(longestReservedName_, name.size());
  } else if (!name.empty()) {
    nonReservedLengths_ |= uint64_t{1} << std::min<std::size_t>(name.size(), 63);
    const auto first = static_cast<unsigned char>(name.front());
    nonReservedFirstBytes_[first >> 6] |= uint64_t{1} << (first & 63);
  }
}

void SymbolTable::addAll(const std::vector<Symbol *> &symbols) {
  for (Symbol *symbol : symbols)
    add(symbol);
}

void SymbolTable::remove(Symbol *symbol) {
  const std::string &name = symbol->getName();
  std::size_t index = entries_.empty() ? 0 : slotOf(name, hashText(name));
  if (entries_.empty() || entries_[index].symbol != symbol)
    raiseInternal(kModule, 2);
  // Backward-shift deletion: each entry after the hole whose probe passed
  // through it moves into it, so no probe ever stops early at a gap.
  const std::size_t mask = entries_.size() - 1;
  for (std::size_t next = (index + 1) & mask; entries_[next].symbol != nullptr;
       next = (next + 1) & mask) {
    const std::size_t home = entries_[next].hash & mask;
    if (((next - home) & mask) >= ((next - index) & mask)) {
      entries_[index] = entries_[next];
      index = next;
    }
  }
  entries_[index] = Entry{};
  --entryCount_;
  ++generation_;
}

bool SymbolTable::equals(const SymbolTable &other) const {
  if (size() != other.size())
    return false;
  return std::all_of(entries_.begin(), entries_.end(), [&other](const Entry &entry) {
    if (entry.symbol == nullptr)
      return true;
    const Symbol *counterpart = other.find(entry.symbol->getName());
    return counterpart != nullptr && entry.symbol->equals(*counterpart);
  });
}

void SymbolTable::addPreprocessorReservedWords() {
  for (const ReservedWordRow &row : kPreprocessorWords)
    add(makeReserved(std::string(row.text), row.id));
}

void SymbolTable::addMacroProcessorReservedWords() {
  for (const ReservedWordRow &row : kMacroWords)
    add(makeReserved(std::string(row.text), row.id));
}

// Reserved words are stored in lower case, so a name can only match one when
// it is no longer than the longest of them. Such a short name is lower-cased
// into a stack buffer; every longer name goes straight to the case-sensitive
// lookup without any copy. A short name without capitals is its own lower
// case, so the first search already gives the final answer.
Symbol *MacroProcessSymbolTable::lookup(std::string_view name, bool warnTruncation) const {
  if (name.empty() || name.size() > longestReservedName() || identifierLimitApplies(name.size()))
    return SymbolTable::lookup(name, warnTruncation);
  char buffer[32];
  std::string heap;
  char *lowered = buffer;
  if (name.size() > sizeof buffer) {
    heap.resize(name.size());
    lowered = heap.data();
  }
  std::transform(name.begin(), name.end(), lowered, lowerAscii);
  const std::string_view key(lowered, name.size());
  Symbol *symbol = find(key);
  if (key == name || (symbol != nullptr && symbol->is(SymbolKind::Reserved)))
    return symbol;
  return find(name);
}

} // namespace kolma
