// The CPU descriptions: which class every -T value builds, the predefined
// symbols each defines in the preprocessor's table, the register names,
// the delay-slot lists and which CPU-specific built-ins each allows.
#include <optional>
#include <typeindex>
#include <typeinfo>

#include "arch/cisc_cpu.h"
#include "arch/nq_cpu.h"
#include "arch_test_support.h"
#include "symbols/symbol_table.h"

namespace kolma::test {
namespace {

using Symbols = std::vector<std::pair<std::string, std::string>>;

// prefix followed by the decimal number. Built by appending: g++ 12 warns
// (-Wrestrict, a false positive) on "r" + std::to_string(i) in optimized builds.
std::string numbered(std::string prefix, int number) {
  prefix += std::to_string(number);
  return prefix;
}

// The nine symbols a CISC description defines without further options, in the order the
// description lists them. Only the CPU's own symbol differs between the CISC CPUs.
Symbols ciscSymbols(const std::string &cpuSymbol) {
  return {{"__TRUE__", "1"},    {"__FALSE__", "0"},    {"__NULL__", "0"},
          {"__SIGNED__", "1"},  {"__UNSIGNED__", "2"}, {"__NUMBER__", "1"},
          {"__OTHER__", "255"}, {cpuSymbol, "1"},      {"__ORVANE__", "1"}};
}

// The 53 symbols of a RISC description: 32 register symbols followed by 21 others. The order
// matters, because the test compares this list with the description's own index by index.
Symbols riscSymbols(const std::string &cpuSymbol) {
  Symbols symbols;
  // Register symbols have two underscores on both sides and their number as value: 5 gives __R5__
  // with the value "5".
  for (int i = 0; i <= 31; ++i)
    symbols.emplace_back(numbered("__R", i) + "__", std::to_string(i));
  const Symbols rest = {{"__GP__", "28"},      {"__SP__", "29"},      {"__FP__", "30"},
                        {"__RA__", "31"},      {"__TRUE__", "1"},     {"__FALSE__", "0"},
                        {"__NULL__", "0"},     {"__ISA16__", "1"},    {"__ISA32__", "2"},
                        {"__SIGNED__", "1"},   {"__UNSIGNED__", "2"}, {"__NUMBER__", "1"},
                        {"__REGISTER__", "2"}, {"__NQ_MEM__", "3"},   {"__OPE8__", "4"},
                        {"__OPE16__", "5"},    {"__OPE32__", "6"},    {"__OPE64__", "7"},
                        {"__OTHER__", "255"},  {cpuSymbol, "1"},      {"__ORVANE__", "1"}};
  symbols.insert(symbols.end(), rest.begin(), rest.end());
  return symbols;
}

// One row per -T value: the exact class the description must have and its full, ordered symbol
// list when no FPU or byte-order option is given.
struct CpuCase {
  std::string tValue;
  std::type_index built;
  Symbols symbols;
};

// The table is built on the first call and shared afterwards, so callers may keep the reference.
// 6SP and 6S expect the same class and the same CPU symbol.
const std::vector<CpuCase> &cpuCases() {
  static const std::vector<CpuCase> cases = {
      {"6SP", typeid(Nq16Spec), riscSymbols("__NQ16__")},
      {"6S", typeid(Nq16Spec), riscSymbols("__NQ16__")},
      {"16A", typeid(Nq16aSpec), riscSymbols("__NQ16A__")},
      {"460", typeid(K460Spec), ciscSymbols("__460__")},
      {"350", typeid(K350Spec), ciscSymbols("__350__")},
      {"350C", typeid(K350cSpec), ciscSymbols("__350C__")},
      {"350X", typeid(K350xSpec), ciscSymbols("__350X__")},
  };
  return cases;
}

// The value text of a predefined symbol in the table, or nothing when the
// table has no predefined symbol of that name.
std::optional<std::string> predefinedValue(const SymbolTable &table, const std::string &name) {
  Symbol *symbol = table.lookup(name, false);
  // A name that is missing and a name held by another kind of symbol both give nothing, so a
  // comparison with an expected value fails in either case.
  if (symbol == nullptr || !symbol->is(SymbolKind::Predefined))
    return std::nullopt;
  TokenVector replacement;
  symbol->getTokens(replacement);
  // The replacement has to be exactly one number token. Otherwise a marker text is returned that
  // equals no expected value and shows up readably in the failure message.
  if (replacement.size() != 1 || !replacement[0]->is(TokenKind::Number))
    return "<not one number token>";
  return replacement[0]->text();
}

using CpuTest = ArchTest;

// Checks each description twice: first the list it holds, then the table filled from that list,
// which shows that registration neither drops nor adds a symbol.
TEST_F(CpuTest, EveryCpuBuildsItsClassAndDefinesItsSymbols) {
  for (const CpuCase &cpu : cpuCases()) {
    SCOPED_TRACE("-T " + cpu.tValue);
    Architecture &arch = build({"-T", cpu.tValue});
    // typeid on a reference to a polymorphic object gives the dynamic type, so a class merely
    // derived from the expected one would not pass.
    EXPECT_EQ(std::type_index(typeid(arch)), cpu.built);

    // This must be an ASSERT: the loop below indexes both lists with the same counter and would
    // read past the end of the shorter one if the sizes differed.
    ASSERT_EQ(arch.predefinedSymbols().size(), cpu.symbols.size());
    for (size_t i = 0; i < cpu.symbols.size(); ++i) {
      EXPECT_EQ(arch.predefinedSymbols()[i].name, cpu.symbols[i].first) << i;
      EXPECT_EQ(arch.predefinedSymbols()[i].value, cpu.symbols[i].second) << i;
    }

    SymbolTable table;
    arch.registerPredefinedSymbols(table);
    EXPECT_EQ(table.size(), static_cast<int32_t>(cpu.symbols.size()));
    for (const auto &[name, value] : cpu.symbols)
      EXPECT_EQ(predefinedValue(table, name), value) << name;
    // No option was given in this test, so the symbols that depend on -FPU, -Rbe and -Rle must be
    // absent.
    for (const char *absent : {"__FPU__", "__BigEndian__", "__LittleEndian__"})
      EXPECT_EQ(table.lookup(absent, false), nullptr) << absent;
    // build() replaces only the description, and the fixture cleans up only around the whole test.
    // The symbols are therefore released here, before the next CPU fills its own table; this
    // round's table is not looked at again.
    releaseSymbols();
  }
}

// With no words, build() keeps its initial id 2, the position of 16A in its name list. The default
// checked here is thus the helper's, passed on to createArchitecture.
TEST_F(CpuTest, TheDefaultCpuIs16A) {
  Architecture &arch = build({});
  EXPECT_EQ(std::type_index(typeid(arch)), std::type_index(typeid(Nq16aSpec)));
}

// Checks the symbols that depend on options. Each case lists names that must be defined with the
// value 1 and names that must be absent; a name in neither list is not checked, as with __FPU__ in
// the second case.
TEST_F(CpuTest, FpuAndByteOrderSymbols) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> defined;
    std::vector<std::string> undefined;
  };
  const std::vector<Case> cases = {
      {{"-T", "16A", "-Rbe"}, {"__BigEndian__"}, {"__LittleEndian__", "__FPU__"}},
      {{"-T", "6S", "-Rle"}, {"__LittleEndian__"}, {"__BigEndian__"}},
      // The two byte orders conflict on the command line, where the first
      // one given stays valid.
      {{"-T", "16A", "-Rbe", "-Rle"}, {"__BigEndian__"}, {"__LittleEndian__"}},
      {{"-T", "6SP", "-Rle", "-Rbe"}, {"__LittleEndian__"}, {"__BigEndian__"}},
      // A CISC CPU never has a byte-order symbol, but -FPU applies to all.
      {{"-T", "460", "-Rbe", "-Rle"}, {}, {"__BigEndian__", "__LittleEndian__", "__FPU__"}},
      {{"-T", "350X", "-FPU"}, {"__FPU__"}, {"__BigEndian__"}},
      {{"-T", "6S", "-FPU", "-Rle"}, {"__FPU__", "__LittleEndian__"}, {"__BigEndian__"}},
  };
  // For -Rbe -Rle, build() sets bigEndian at the first word and then ignores the second because
  // bigEndian is already set, so only __BigEndian__ is expected. On the 460 the setting is passed
  // in just the same, but the description defines no symbol for it.
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Architecture &arch = build(c.words);
    SymbolTable table;
    arch.registerPredefinedSymbols(table);
    for (const std::string &name : c.defined)
      EXPECT_EQ(predefinedValue(table, name), "1") << name;
    for (const std::string &name : c.undefined)
      EXPECT_EQ(table.lookup(name, false), nullptr) << name;
    releaseSymbols();
  }
}

TEST_F(CpuTest, ByteOrderSymbolIsDefinedInEveryTableFilled) {
  // The description outlives the symbols of a pass: a second pass's table
  // gets the byte-order symbol again instead of a released one.
  Architecture &arch = build({"-T", "16A", "-Rle"});
  {
    // The inner block ends the first table's life before the symbols are released, so no table is
    // left holding them when the second one is filled from the same description.
    SymbolTable first;
    arch.registerPredefinedSymbols(first);
    EXPECT_EQ(predefinedValue(first, "__LittleEndian__"), "1");
  }
  releaseSymbols();
  SymbolTable second;
  arch.registerPredefinedSymbols(second);
  EXPECT_EQ(predefinedValue(second, "__LittleEndian__"), "1");
  // 32 register symbols, 21 fixed ones and the byte-order symbol make 54. The total also shows
  // that the second fill did not lose or repeat an entry.
  EXPECT_EQ(second.size(), 54);
}

// A table may be filled only once: registering names that it already holds raises an internal
// error instead of silently replacing them.
TEST_F(CpuTest, PredefinedSymbolsAreRefusedTwiceInOneTable) {
  Architecture &arch = build({"-T", "460"});
  SymbolTable table;
  arch.registerPredefinedSymbols(table);
  EXPECT_EQ(raisedKind([&] { arch.registerPredefinedSymbols(table); }), MessageKind::Internal);
}

// The built-ins and the type codes split along the same line, RISC or CISC, so one flag per CPU
// gives all the expected values.
TEST_F(CpuTest, BuiltInAvailabilityAndTypeCodes) {
  struct Case {
    std::string tValue;
    bool risc;
  };
  for (const Case &c : std::vector<Case>{{"6SP", true},
                                         {"6S", true},
                                         {"16A", true},
                                         {"460", false},
                                         {"350", false},
                                         {"350C", false},
                                         {"350X", false}}) {
    SCOPED_TRACE("-T " + c.tValue);
    Architecture &arch = build({"-T", c.tValue});
    // ?operator_sign is available everywhere; the others only on RISC.
    EXPECT_TRUE(arch.hasOperatorSign());
    // The loop compares plain values, so a failure names the CPU through the trace but not which
    // of the eight queries differed.
    for (bool has : {arch.hasTypeOf(), arch.hasHi(), arch.hasLo(), arch.hasMemOffset(),
                     arch.hasMemBase(), arch.hasNextReg(), arch.hasRegType(), arch.hasDelaySlot()})
      EXPECT_EQ(has, c.risc);
    EXPECT_EQ(arch.otherCode(), 255);
    EXPECT_EQ(arch.numberCode(), 1);
    // A CISC CPU has no register or memory operands and answers both codes with 255, the same
    // value as otherCode().
    EXPECT_EQ(arch.registerCode(), c.risc ? 2 : 255);
    EXPECT_EQ(arch.memoryCode(), c.risc ? 3 : 255);
    EXPECT_EQ(arch.maxRegisterNumber(), c.risc ? 31 : 0);
  }
}

// In the classic notation each register answers to its lower-case and its upper-case spelling, and
// the $ names are unknown.
TEST_F(CpuTest, ClassicRegisterNames) {
  Architecture &arch = build({"-T", "16A"});
  for (int i = 0; i <= 31; ++i) {
    const std::string name = numbered("r", i);
    EXPECT_EQ(arch.registerNumber(name), i) << name;
    EXPECT_EQ(arch.registerNumber(numbered("R", i)), i) << name;
    EXPECT_FALSE(arch.isRegister(numbered("$", i))) << name;
    // Numbers name their rN register, never an alias.
    EXPECT_EQ(arch.registerNames().at(i), name);
  }
  // Only the all-lower and all-upper spellings are registered, so the mixed-case Sp is unknown.
  // Unknown names, the empty one included, give 255, the code for other operands.
  const std::vector<std::pair<std::string, int32_t>> aliases = {
      {"gp", 28}, {"GP", 28}, {"sp", 29},   {"SP", 29},  {"fp", 30},   {"FP", 30},
      {"ra", 31}, {"RA", 31}, {"$SP", 255}, {"Sp", 255}, {"r32", 255}, {"", 255}};
  for (const auto &[name, number] : aliases)
    EXPECT_EQ(arch.registerNumber(name), number) << name;
  // 32 numbered registers and 4 aliases, each in two spellings: 36 * 2 = 72.
  EXPECT_EQ(arch.registerNumbers().size(), 72u);
}

// The new notation replaces the classic names rather than adding to them, so r5, R5 and sp stop
// being registers.
TEST_F(CpuTest, NewRegisterNameNotation) {
  Architecture &arch = build({"-T", "6S", "--new-regname-notation"});
  for (int i = 0; i <= 31; ++i) {
    const std::string name = numbered("$", i);
    EXPECT_EQ(arch.registerNumber(name), i) << name;
    EXPECT_FALSE(arch.isRegister(numbered("r", i))) << name;
    EXPECT_FALSE(arch.isRegister(numbered("R", i))) << name;
    EXPECT_EQ(arch.registerNames().at(i), name);
  }
  // The aliases exist in upper case only: $SP is 29 while $sp is unknown.
  const std::vector<std::pair<std::string, int32_t>> aliases = {
      {"$GP", 28}, {"$SP", 29}, {"$FP", 30}, {"$RA", 31}, {"$sp", 255}, {"sp", 255}, {"SP", 255}};
  for (const auto &[name, number] : aliases)
    EXPECT_EQ(arch.registerNumber(name), number) << name;
  // Each name has a single spelling here: 32 numbered registers plus 4 aliases make 36, half the
  // classic count.
  EXPECT_EQ(arch.registerNumbers().size(), 36u);
}

// With empty tables the lookups must still answer: a register name gives the code 255 and a branch
// mnemonic gives false, with no error raised.
TEST_F(CpuTest, CiscCpusHaveNoRegistersAndNoDelaySlots) {
  for (const char *cpu : {"460", "350", "350C", "350X"}) {
    SCOPED_TRACE(cpu);
    Architecture &arch = build({"-T", cpu});
    EXPECT_TRUE(arch.registerNumbers().empty());
    EXPECT_TRUE(arch.delaySlotBranches().empty());
    EXPECT_FALSE(arch.isRegister("r5"));
    EXPECT_EQ(arch.registerNumber("sp"), 255);
    EXPECT_FALSE(arch.isDelaySlotBranch("jal"));
  }
}

// The RISC CPUs share 26 branches; 6SP and 6S add the coprocessor branches, which 16A must not
// report as having a delay slot.
TEST_F(CpuTest, DelaySlotBranches) {
  const std::vector<std::string> common = {
      "j",    "jal",   "jalr",   "jalx",    "jr",    "b",    "bal",   "beq",  "beql",
      "beqz", "bgez",  "bgezal", "bgezall", "bgezl", "bgtz", "bgtzl", "bltz", "bltzl",
      "blez", "blezl", "bltzal", "bltzall", "bne",   "bnel", "bnez",  "btnez"};
  std::vector<std::string> coprocessor;
  // Four conditions for each of the units 0 to 3 give 16 names, from bc0f to bc3tl. With the 26
  // common ones that makes the 42 expected below.
  for (const char *condition : {"f", "fl", "t", "tl"})
    for (int unit = 0; unit <= 3; ++unit)
      coprocessor.push_back(numbered("bc", unit) + condition);

  struct Case {
    std::string tValue;
    bool hasCoprocessorBranches;
  };
  for (const Case &c : std::vector<Case>{{"6SP", true}, {"6S", true}, {"16A", false}}) {
    SCOPED_TRACE("-T " + c.tValue);
    Architecture &arch = build({"-T", c.tValue});
    EXPECT_EQ(arch.delaySlotBranches().size(), c.hasCoprocessorBranches ? 42u : 26u);
    for (const std::string &mnemonic : common)
      EXPECT_TRUE(arch.isDelaySlotBranch(mnemonic)) << mnemonic;
    for (const std::string &mnemonic : coprocessor)
      EXPECT_EQ(arch.isDelaySlotBranch(mnemonic), c.hasCoprocessorBranches) << mnemonic;
    // Exact, case-sensitive text only.
    for (const char *other : {"JAL", "Jal", "jal ", "", "add", "bc4t", "jals"})
      EXPECT_FALSE(arch.isDelaySlotBranch(other)) << other;
  }
}

// Flattens all the tables of a description into lines of text, so that two CPUs can be compared in
// one step and a difference is printed readably.
TEST_F(CpuTest, SixSpAndSixSAreIdentical) {
  // The lines are copies on purpose. The second build() destroys the description that the first
  // one returned, so anything still referring to it would dangle by the time of the comparison.
  auto snapshot = [](const Architecture &arch) {
    std::vector<std::string> lines;
    // Each table has its own separator, which keeps entries of different tables apart: register 5
    // appears as r5:5 by name and as 5>r5 by number.
    for (const PredefinedSpec &spec : arch.predefinedSymbols())
      lines.push_back(std::string(spec.name) + "=" + std::string(spec.value));
    for (const auto &[name, number] : arch.registerNumbers())
      lines.push_back(name + ":" + std::to_string(number));
    for (const auto &[number, name] : arch.registerNames())
      lines.push_back(std::to_string(number) + ">" + name);
    lines.insert(lines.end(), arch.delaySlotBranches().begin(), arch.delaySlotBranches().end());
    for (const auto &[name, spec] : arch.operatorSpecs())
      lines.push_back(name + std::to_string(spec.takesArgument) + "/" +
                      std::to_string(spec.typeCode) + "/" + std::to_string(spec.signCode));
    return lines;
  };
  const auto sixSp = snapshot(build({"-T", "6SP"}));
  const auto sixS = snapshot(build({"-T", "6S"}));
  EXPECT_EQ(sixSp, sixS);
  // Two empty snapshots would also be equal, so this makes sure that something was compared.
  EXPECT_FALSE(sixSp.empty());
}

// Compares the operator names in the order of the walk, not as a set, because a name that is a
// prefix of another must be tried in a known order.
TEST_F(CpuTest, OperatorTables) {
  const std::vector<std::string> cisc = {"fimdh", "fimdl", "fims",   "fimxh",
                                         "fimxl", "fimxm", "sizeof", "startof"};
  std::vector<std::string> cisc350c = cisc;
  // code_addr goes to the front because c sorts before f; appending it would break the byte-wise
  // order expected below.
  cisc350c.insert(cisc350c.begin(), "code_addr");
  // The order is that of the characters' codes: the underscore of __gp comes before the lower-case
  // letters, and base16off comes before baseoff because digits precede letters.
  const std::vector<std::string> risc = {
      "__gp",  "base16off", "baseoff", "fimdh", "fimdl",  "fims",   "fimxh",   "fimxl",
      "fimxm", "hi",        "lo",      "pcoff", "sdaoff", "sizeof", "startof", "startofbase"};
  struct Case {
    std::string tValue;
    const std::vector<std::string> *names;
  };
  for (const Case &c : std::vector<Case>{{"460", &cisc},
                                         {"350", &cisc},
                                         {"350C", &cisc350c},
                                         {"350X", &cisc},
                                         {"6S", &risc},
                                         {"16A", &risc}}) {
    SCOPED_TRACE("-T " + c.tValue);
    Architecture &arch = build({"-T", c.tValue});
    std::vector<std::string> names;
    for (const auto &[name, spec] : arch.operatorSpecs())
      names.push_back(name);
    // The walk is in name order (byte-wise), which typeOf relies on.
    EXPECT_EQ(names, *c.names);
  }
}

// Follows the current description through its life: none at first, since the fixture has destroyed
// it, then created, replaced and destroyed. Asking for it while there is none is an internal
// error.
TEST_F(CpuTest, CurrentDescriptionAccessor) {
  const std::optional<MessageKind> internal = MessageKind::Internal;
  EXPECT_EQ(raisedKind([] { currentArchitecture(); }), internal);
  // Valid ids run from 0 to 6, so these are the nearest values outside the range on either side.
  for (int32_t badId : {-1, 7})
    EXPECT_EQ(raisedKind([badId] { createArchitecture(badId); }), internal) << badId;
  // A refused id must leave no half-made description behind: there is still no current one.
  EXPECT_EQ(raisedKind([] { currentArchitecture(); }), internal);
  createArchitecture(3);
  // The pointer form of dynamic_cast gives null for a wrong class, so a mismatch is a failed check
  // and not an exception. Id 3 is the 460 and id 1 is the 6S.
  EXPECT_NE(dynamic_cast<K460Spec *>(&currentArchitecture()), nullptr);
  // A new description replaces the current one.
  createArchitecture(1);
  EXPECT_NE(dynamic_cast<Nq16Spec *>(&currentArchitecture()), nullptr);
  destroyArchitecture();
  EXPECT_EQ(raisedKind([] { currentArchitecture(); }), internal);
}

} // namespace
} // namespace kolma::test
