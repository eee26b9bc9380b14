#include "symbols/symbol_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbols/symbol.h"
#include "test_support.h"
#include "text/token.h"

namespace kolma {
namespace {

using testing::raisedBy;

class SymbolTableTest : public ::testing::Test {
protected:
  void TearDown() override { releaseSymbols(); }

  static int32_t warnings() { return messageManager().warningCount(); }
};

TEST_F(SymbolTableTest, PreprocessorReservedWordsAreCaseSensitive) {
  SymbolTable table;
  table.addPreprocessorReservedWords();
  EXPECT_EQ(table.size(), 11);
  const std::pair<const char *, int32_t> words[] = {
      {"define", 0}, {"if", 1},      {"else", 2},  {"elif", 3},   {"endif", 4}, {"error", 5},
      {"undef", 6},  {"include", 7}, {"ifdef", 8}, {"ifndef", 9}, {"line", 10}};
  for (const auto &[name, id] : words) {
    Symbol *symbol = table.lookup(name, true);
    ASSERT_NE(symbol, nullptr) << name;
    EXPECT_EQ(symbol->getKind(), SymbolKind::Reserved);
    EXPECT_EQ(symbol->reservedId(), id) << name;
  }
  EXPECT_EQ(table.lookup("DEFINE", true), nullptr);
  EXPECT_EQ(table.lookup("Define", true), nullptr);
  for (const auto &[name, id] : words)
    EXPECT_EQ(reservedWordText(static_cast<PreprocessorWord>(id)), name);
}

// Every macro word's text names the reserved symbol of that word's id.
TEST_F(SymbolTableTest, ReservedWordTextsNameTheirWords) {
  MacroProcessSymbolTable table;
  table.addMacroProcessorReservedWords();
  for (int32_t id = static_cast<int32_t>(MacroWord::Assign);
       id <= static_cast<int32_t>(MacroWord::OperatorSign); ++id) {
    const std::string_view text = reservedWordText(static_cast<MacroWord>(id));
    Symbol *symbol = table.lookup(text, false);
    ASSERT_NE(symbol, nullptr) << text;
    EXPECT_EQ(symbol->reservedId(), id) << text;
  }
  EXPECT_EQ(reservedWordText(MacroWord::MsgStderr), "msg_stderr");
  EXPECT_EQ(reservedWordText(MacroWord::OperatorSign), "operator_sign");
}

TEST_F(SymbolTableTest, MacroReservedWordsMatchInAnyCaseUserNamesDoNot) {
  MacroProcessSymbolTable table;
  table.addMacroProcessorReservedWords();
  EXPECT_EQ(table.size(), 43);
  for (const char *spelling : {"ENDM", "Endm", "endm", "eNdM"}) {
    Symbol *symbol = table.lookup(spelling, true);
    ASSERT_NE(symbol, nullptr) << spelling;
    EXPECT_EQ(symbol->reservedId(), 43) << spelling;
  }
  const std::pair<const char *, int32_t> words[] = {
      {"assign", 11},     {"RESTRICT_MACRO", 17}, {"Macro", 21},         {"local", 24},
      {"Msg_Stdout", 46}, {"labels", 52},         {"OPERATOR_SIGN", 53}, {"elseif", 34}};
  for (const auto &[name, id] : words) {
    Symbol *symbol = table.lookup(name, false);
    ASSERT_NE(symbol, nullptr) << name;
    EXPECT_EQ(symbol->reservedId(), id) << name;
  }
  table.add(makeVariable("Foo", 1));
  EXPECT_NE(table.lookup("Foo", true), nullptr);
  EXPECT_EQ(table.lookup("foo", true), nullptr);
  EXPECT_EQ(table.lookup("FOO", true), nullptr);
  table.add(makeVariable("foo", 2));
  EXPECT_EQ(table.lookup("foo", true)->getValue(), 2);
  EXPECT_EQ(table.lookup("Foo", true)->getValue(), 1);
  // A name longer than any reserved word is an ordinary look-up.
  EXPECT_EQ(table.lookup("ENDMXXXXXXXXXXXXXXXXXXXXXX", true), nullptr);
  EXPECT_EQ(table.lookup("", true), nullptr);
}

TEST_F(SymbolTableTest, LongNamesAreCutWithAWarning) {
  const std::string prefix(1024, 'x');
  SymbolTable table;
  int32_t before = warnings();
  Symbol *symbol = makeVariable(prefix + "first", 1);
  EXPECT_EQ(warnings(), before + 1);
  table.add(symbol);

  // Names differing only after character 1,024 denote the same symbol.
  before = warnings();
  EXPECT_EQ(table.lookup(prefix + "second", true), symbol);
  EXPECT_EQ(warnings(), before + 1);
  EXPECT_EQ(table.lookup(prefix + "second", false), symbol);
  EXPECT_EQ(warnings(), before + 1);
  // A name of exactly 1,024 characters is not cut and finds it too, silently.
  EXPECT_EQ(table.lookup(prefix, true), symbol);
  EXPECT_EQ(warnings(), before + 1);
  // An over-long name that is not defined: null and no warning.
  EXPECT_EQ(table.lookup(std::string(2000, 'y'), true), nullptr);
  EXPECT_EQ(warnings(), before + 1);

  MacroProcessSymbolTable macroTable;
  macroTable.addMacroProcessorReservedWords();
  macroTable.add(symbol);
  EXPECT_EQ(macroTable.lookup(prefix + "third", true), symbol);
  EXPECT_EQ(warnings(), before + 2);
}

TEST_F(SymbolTableTest, NoIdentifierLimitKeepsNamesWhole) {
  testing::NoIdentifierLimit unlimited;
  const std::string prefix(1024, 'x');
  const int32_t before = warnings();
  SymbolTable table;
  Symbol *symbol = makeVariable(prefix + "first", 1);
  EXPECT_EQ(symbol->getName().size(), 1029u);
  table.add(symbol);
  EXPECT_EQ(table.lookup(prefix + "first", true), symbol);
  EXPECT_EQ(table.lookup(prefix + "second", true), nullptr);
  EXPECT_EQ(table.lookup(prefix, true), nullptr);
  EXPECT_EQ(warnings(), before);
}

TEST_F(SymbolTableTest, AddRemoveAndCounts) {
  SymbolTable table;
  table.addPreprocessorReservedWords();
  table.add(makePredefined("__TRUE__", testing::tokensOf("1")));
  table.markBase();
  EXPECT_EQ(table.userCount(), 0);
  Symbol *a = makePreprocessObject("A", testing::tokensOf("1"));
  Symbol *b = makePreprocessObject("B", testing::tokensOf("2"));
  table.addAll({a, b});
  EXPECT_EQ(table.size(), 14);
  EXPECT_EQ(table.userCount(), 2);

  table.remove(a);
  EXPECT_EQ(table.lookup("A", true), nullptr);
  EXPECT_EQ(table.userCount(), 1);
  // The symbol outlives its entry and may be entered again.
  EXPECT_EQ(a->getName(), "A");
  table.add(a);
  EXPECT_EQ(table.lookup("A", true), a);

  // A second symbol of a present name, or removing a symbol that is not the
  // stored one, is an internal error.
  for (auto call :
       std::vector<std::function<void()>>{[&] { table.add(makePreprocessObject("A", {})); },
                                          [&] { table.remove(makePreprocessObject("B", {})); },
                                          [&] { table.remove(makePreprocessObject("C", {})); }}) {
    auto raised = raisedBy(call);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->kind, MessageKind::Internal);
  }
}

// Thousands of names added and removed in a scrambled order, the table
// growing on the way: after every step each name is found exactly when it
// is in, so no removal leaves a name behind a gap its search stops at.
TEST_F(SymbolTableTest, EveryNameStaysFoundThroughAddsAndRemoves) {
  constexpr int kNames = 3000;
  SymbolTable table;
  std::vector<Symbol *> symbols;
  std::vector<bool> in(kNames, false);
  for (int i = 0; i < kNames; ++i) {
    std::string name = "N";
    name += std::to_string(i);
    symbols.push_back(makePreprocessObject(name, {}));
  }
  uint32_t state = 12345;
  auto nextIndex = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<size_t>(state >> 8) % kNames;
  };
  for (int step = 0; step < 20000; ++step) {
    const size_t i = nextIndex();
    if (in[i])
      table.remove(symbols[i]);
    else
      table.add(symbols[i]);
    in[i] = !in[i];
    if (step % 997 == 0 || step == 19999) {
      int32_t count = 0;
      for (size_t j = 0; j < kNames; ++j) {
        ASSERT_EQ(table.lookup(symbols[j]->getName(), false), in[j] ? symbols[j] : nullptr)
            << "name " << j << " after step " << step;
        count += in[j] ? 1 : 0;
      }
      EXPECT_EQ(table.size(), count);
    }
  }
}

// A name token's answer is remembered, but every add and remove is seen by
// the next look-up of the same token; the derived table's rules (reserved
// words in any case) and the warning of an over-long name hold as well.
TEST_F(SymbolTableTest, TokenLookupFollowsEveryChange) {
  MacroProcessSymbolTable table;
  table.addMacroProcessorReservedWords();
  const Token *name = intern("Foo", TokenKind::Identifier);
  EXPECT_EQ(table.lookup(name, true), nullptr);
  Symbol *first = makeVariable("Foo", 1);
  table.add(first);
  EXPECT_EQ(table.lookup(name, true), first);
  EXPECT_EQ(table.lookup(name, true), first);
  table.remove(first);
  EXPECT_EQ(table.lookup(name, true), nullptr);
  Symbol *second = makeVariable("Foo", 2);
  table.add(second);
  EXPECT_EQ(table.lookup(name, true), second);
  // Another table keeps its own answers for the same token.
  SymbolTable other;
  EXPECT_EQ(other.lookup(name, true), nullptr);
  EXPECT_EQ(table.lookup(name, true), second);

  const Symbol *endm = table.lookup(intern("EnDm", TokenKind::Identifier), false);
  ASSERT_NE(endm, nullptr);
  EXPECT_EQ(endm->reservedId(), 43);

  const std::string prefix(1024, 'x');
  Symbol *longName = makeVariable(prefix + "first", 3);
  table.add(longName);
  const Token *cut = intern(prefix + "second", TokenKind::Identifier);
  const int32_t before = warnings();
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(table.lookup(cut, true), longName);
  EXPECT_EQ(warnings(), before + 2);
}

// The remembered answers are a bounded cache: far more names than it holds
// (the table starts again empty when full) still get the right answers,
// before and after a change of the table.
TEST_F(SymbolTableTest, TokenLookupStaysRightPastTheRememberedAnswers) {
  SymbolTable table;
  std::vector<Symbol *> symbols;
  std::vector<const Token *> names;
  for (int i = 0; i < 70000; ++i) {
    // Appended, not "n" + ...: GCC 12 at -O3 warns (-Wrestrict) on the latter.
    std::string name = "n";
    name += std::to_string(i);
    names.push_back(intern(name, TokenKind::Identifier));
    if (i % 3 == 0) {
      symbols.push_back(makeVariable(name, i));
      table.add(symbols.back());
    }
  }
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < names.size(); ++i) {
      const Symbol *found = table.lookup(names[i], false);
      ASSERT_EQ(found, i % 3 == 0 ? symbols[i / 3] : nullptr) << names[i]->text();
    }
    if (round == 0) {
      table.remove(symbols.front());
      symbols.front() = nullptr;
    }
  }
}

// The quick refusal knows the lengths and first bytes of every name but the
// reserved words', and never refuses a name that is stored.
TEST_F(SymbolTableTest, NamesNoSymbolCouldHaveAreRefusedQuickly) {
  MacroProcessSymbolTable table;
  table.addMacroProcessorReservedWords();
  EXPECT_FALSE(table.mayHoldNonReserved("if"));
  EXPECT_FALSE(table.mayHoldNonReserved("eval"));
  table.add(makeVariable("Foo", 1));
  table.add(makeVariable("__LINE__", 2));
  EXPECT_TRUE(table.mayHoldNonReserved("Foo"));
  EXPECT_TRUE(table.mayHoldNonReserved("Fxx")); // same length and first byte
  EXPECT_TRUE(table.mayHoldNonReserved("__FILE__"));
  EXPECT_FALSE(table.mayHoldNonReserved("Bar"));
  EXPECT_FALSE(table.mayHoldNonReserved("Fo"));
  EXPECT_FALSE(table.mayHoldNonReserved("foo"));
  EXPECT_TRUE(table.mayHoldNonReserved(std::string(64, 'x')));
  EXPECT_TRUE(table.mayHoldNonReserved(""));
}

TEST_F(SymbolTableTest, EqualsNeedsEqualEntriesUnderEveryName) {
  auto fill = [](SymbolTable &table, std::vector<std::pair<std::string, int32_t>> entries) {
    for (const auto &[name, index] : entries)
      table.add(makeParameter(name, index));
  };
  SymbolTable first, same, reordered, other, smaller;
  fill(first, {{"a", 0}, {"b", 1}});
  fill(same, {{"b", 1}, {"a", 0}});
  fill(reordered, {{"a", 1}, {"b", 0}});
  fill(other, {{"a", 0}, {"c", 1}});
  fill(smaller, {{"a", 0}});
  EXPECT_TRUE(first.equals(same));
  EXPECT_FALSE(first.equals(reordered));
  EXPECT_FALSE(first.equals(other));
  EXPECT_FALSE(first.equals(smaller));
  EXPECT_FALSE(smaller.equals(first));
  EXPECT_TRUE(SymbolTable().equals(SymbolTable()));
}

} // namespace
} // namespace kolma
