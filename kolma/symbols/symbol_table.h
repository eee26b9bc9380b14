// Symbol tables: the name-to-symbol maps of a pass, the identifier length rule
// and the reserved-word lists of both passes.
//
// Each pass has a main table (reserved words, the CPU's predefined symbols
// and every name the source defines) and an active table (the macros whose
// expansion is in progress). Function symbols own further tables for their
// parameters and local symbols. A table never owns its symbols: they belong
// to the pass-wide symbol registry (symbol.h). No caller observes the order
// of the entries, so the map is a hash map keyed by the name's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kolma {

class Symbol;
class Token;

// The reserved-word ids of the preprocessor ('#' directives).
enum class PreprocessorWord : int32_t {
#define KOLMA_PREPROCESSOR_WORD(name, id, text) name = id,
#include "symbols/reserved_words.def"
};

// The reserved-word ids of the macro processor.
enum class MacroWord : int32_t {
#define KOLMA_MACRO_WORD(name, id, text) name = id,
#include "symbols/reserved_words.def"
};

static_assert(static_cast<int32_t>(PreprocessorWord::Line) == 10);
static_assert(static_cast<int32_t>(MacroWord::Assign) == 11);
static_assert(static_cast<int32_t>(MacroWord::Endm) == 43);
static_assert(static_cast<int32_t>(MacroWord::OperatorSign) == 53);

// A reserved word's text as the reserved-word list spells it (lower case,
// without the '#' or the trigger character).
std::string_view reservedWordText(PreprocessorWord word);
std::string_view reservedWordText(MacroWord word);

// The longest name a symbol may have unless --no-identifier-limit is given.
inline constexpr std::size_t kIdentifierLimit = 1024;

// The name a new symbol gets: without --no-identifier-limit a name longer than
// kIdentifierLimit is cut to that length and Warning 660 is reported.
std::string limitIdentifier(std::string name);
// Whether the limit applies (on unless the run turns it off); set by the
// run before its passes, back to on when the process-wide state is reset.
void setIdentifierLimit(bool enabled);

class SymbolTable {
public:
  SymbolTable();
  virtual ~SymbolTable();
  SymbolTable(const SymbolTable &) = delete;
  SymbolTable &operator=(const SymbolTable &) = delete;

  // The symbol stored under the name, or null. Without --no-identifier-limit
  // an over-long name is cut as at creation; when the cut name is found and
  // warnTruncation is set, Warning 660 is reported.
  virtual Symbol *lookup(std::string_view name, bool warnTruncation) const;
  // lookup() of a name token. The answer is remembered per token (tokens
  // are interned: one per text) until the table changes, so a name read
  // again is found without hashing its text. Over-long names are looked up
  // every time, for their warning.
  Symbol *lookup(const Token *name, bool warnTruncation) const;

  // False when no symbol but a reserved word can be stored under the name:
  // no symbol of another kind was ever added under a name of its length and
  // first byte. A quick refusal for the many names that are no macro.
  bool mayHoldNonReserved(std::string_view name) const {
    if (name.empty() || name.size() >= 64)
      return true;
    const auto first = static_cast<unsigned char>(name.front());
    return (nonReservedLengths_ >> name.size() & 1) != 0 &&
           (nonReservedFirstBytes_[first >> 6] >> (first & 63) & 1) != 0;
  }

  // Stores the symbol under its name; a name already present is an internal
  // error (the processors check redefinitions first).
  void add(Symbol *symbol);
  void addAll(const std::vector<Symbol *> &symbols);
  // Erases the entry of the symbol, which must be the one stored under its
  // name (internal error otherwise). The symbol itself stays alive.
  void remove(Symbol *symbol);

  // Same number of entries, and every entry has an equal symbol of the same
  // name in the other table.
  bool equals(const SymbolTable &other) const;

  int32_t size() const { return static_cast<int32_t>(entryCount_); }
  bool empty() const { return entryCount_ == 0; }
  // Marks the fixed contents (reserved words, predefined symbols) complete.
  void markBase() { baseCount_ = size(); }
  // The entries added after markBase().
  int32_t userCount() const { return size() - baseCount_; }

  // For a table of active macros: the symbols in the order they became
  // active, innermost last (kept by ActiveMacroStack).
  std::vector<Symbol *> &activationOrder() { return activationOrder_; }
  const std::vector<Symbol *> &activationOrder() const { return activationOrder_; }

  void addPreprocessorReservedWords();
  void addMacroProcessorReservedWords();

protected:
  // The entry stored under exactly this key, or null; no length rule.
  Symbol *find(std::string_view key) const;
  // The length of the longest reserved-word name ever added.
  std::size_t longestReservedName() const { return longestReservedName_; }

private:
  std::vector<Symbol *> activationOrder_;

  // The entries: an open-addressing table (linear probing, at most half
  // full, a power of two of slots) keyed by the name each symbol holds, so
  // that adding and removing a symbol neither copies its name nor
  // allocates; made on the first add. The many short-lived tables of
  // parameters and active macros stay cheap.
  struct Entry {
    uint64_t hash = 0;
    Symbol *symbol = nullptr;
  };
  // The slot of the name: the one holding it, or the empty one where it
  // would go.
  std::size_t slotOf(std::string_view name, uint64_t hash) const;
  void growEntries();

  // A remembered answer of lookup(token): valid while `generation` is the
  // table's. The answers are an open-addressing table keyed by the token's
  // address (one probe, no allocation per entry), at most half full and at
  // most kMaxRemembered slots.
  struct Remembered {
    const Token *token = nullptr;
    Symbol *symbol = nullptr;
    uint64_t generation = 0;
  };
  Remembered &rememberedSlot(const Token *name) const;
  static constexpr std::size_t kMaxRemembered = std::size_t{1} << 12;

  std::vector<Entry> entries_;
  std::size_t entryCount_ = 0;
  mutable std::vector<Remembered> remembered_;
  mutable std::size_t rememberedCount_ = 0;
  // Changed by every add and remove: all remembered answers are then stale.
  uint64_t generation_ = 0;
  int32_t baseCount_ = 0;
  std::size_t longestReservedName_ = 0;
  // The lengths (below 64) and first bytes of the names of every symbol
  // other than a reserved word ever added (see mayHoldNonReserved).
  uint64_t nonReservedLengths_ = 0;
  uint64_t nonReservedFirstBytes_[4] = {};
};

// The tables of the macro-processing pass: reserved words match in any
// letter case (MACRO, Macro and macro name one word), user names are
// case-sensitive.
class MacroProcessSymbolTable : public SymbolTable {
public:
  using SymbolTable::lookup;
  Symbol *lookup(std::string_view name, bool warnTruncation) const override;
};

} // namespace kolma
