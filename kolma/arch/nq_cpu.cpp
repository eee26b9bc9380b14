#include "arch/nq_cpu.h"

#include <array>

namespace kolma {

namespace {

// The 53 predefined symbols of an NQ CPU, in the order they are defined;
// only the CPU symbol differs between the two CPUs. The operand codes are
// the answers of typeOf, so ?typeof results compare with these names.
constexpr std::array<PredefinedSpec, 53> nqPredefinedSymbols(std::string_view cpuSymbol) {
  return {{
      {"__R0__", "0"},       {"__R1__", "1"},     {"__R2__", "2"},       {"__R3__", "3"},
      {"__R4__", "4"},       {"__R5__", "5"},     {"__R6__", "6"},       {"__R7__", "7"},
      {"__R8__", "8"},       {"__R9__", "9"},     {"__R10__", "10"},     {"__R11__", "11"},
      {"__R12__", "12"},     {"__R13__", "13"},   {"__R14__", "14"},     {"__R15__", "15"},
      {"__R16__", "16"},     {"__R17__", "17"},   {"__R18__", "18"},     {"__R19__", "19"},
      {"__R20__", "20"},     {"__R21__", "21"},   {"__R22__", "22"},     {"__R23__", "23"},
      {"__R24__", "24"},     {"__R25__", "25"},   {"__R26__", "26"},     {"__R27__", "27"},
      {"__R28__", "28"},     {"__R29__", "29"},   {"__R30__", "30"},     {"__R31__", "31"},
      {"__GP__", "28"},      {"__SP__", "29"},    {"__FP__", "30"},      {"__RA__", "31"},
      {"__TRUE__", "1"},     {"__FALSE__", "0"},  {"__NULL__", "0"},     {"__ISA16__", "1"},
      {"__ISA32__", "2"},    {"__SIGNED__", "1"}, {"__UNSIGNED__", "2"}, {"__NUMBER__", "1"},
      {"__REGISTER__", "2"}, {"__NQ_MEM__", "3"}, {"__OPE8__", "4"},     {"__OPE16__", "5"},
      {"__OPE32__", "6"},    {"__OPE64__", "7"},  {"__OTHER__", "255"},  {cpuSymbol, "1"},
      {"__ORVANE__", "1"},
  }};
}

constexpr auto kNq16Symbols = nqPredefinedSymbols("__NQ16__");
constexpr auto kNq16aSymbols = nqPredefinedSymbols("__NQ16A__");

// The general registers: classic name, new-notation name, number. The
// aliases follow the numbered names so that the number-to-name table keeps
// rN (or $N) for every number.
constexpr std::array<RegisterSpec, 36> kNqRegisters = {{
    {"r0", "$0", 0},    {"r1", "$1", 1},    {"r2", "$2", 2},    {"r3", "$3", 3},
    {"r4", "$4", 4},    {"r5", "$5", 5},    {"r6", "$6", 6},    {"r7", "$7", 7},
    {"r8", "$8", 8},    {"r9", "$9", 9},    {"r10", "$10", 10}, {"r11", "$11", 11},
    {"r12", "$12", 12}, {"r13", "$13", 13}, {"r14", "$14", 14}, {"r15", "$15", 15},
    {"r16", "$16", 16}, {"r17", "$17", 17}, {"r18", "$18", 18}, {"r19", "$19", 19},
    {"r20", "$20", 20}, {"r21", "$21", 21}, {"r22", "$22", 22}, {"r23", "$23", 23},
    {"r24", "$24", 24}, {"r25", "$25", 25}, {"r26", "$26", 26}, {"r27", "$27", 27},
    {"r28", "$28", 28}, {"r29", "$29", 29}, {"r30", "$30", 30}, {"r31", "$31", 31},
    {"gp", "$GP", 28},  {"sp", "$SP", 29},  {"fp", "$FP", 30},  {"ra", "$RA", 31},
}};

constexpr int32_t kNqHighestRegister = 31;

// Branches and jumps with a delay slot on both CPUs.
constexpr std::array<std::string_view, 26> kNqDelaySlotBranches = {
    "j",    "jal",   "jalr",   "jalx",    "jr",    "b",    "bal",   "beq",   "beql",
    "beqz", "bgez",  "bgezal", "bgezall", "bgezl", "bgtz", "bgtzl", "bltz",  "bltzl",
    "blez", "blezl", "bltzal", "bltzall", "bne",   "bnel", "bnez",  "btnez",
};

// The coprocessor branches, which only NQ16 has.
constexpr std::array<std::string_view, 16> kNq16CoprocessorBranches = {
    "bc0f", "bc1f", "bc2f", "bc3f", "bc0fl", "bc1fl", "bc2fl", "bc3fl",
    "bc0t", "bc1t", "bc2t", "bc3t", "bc0tl", "bc1tl", "bc2tl", "bc3tl",
};

// Memory operators: name, takes a parenthesized operand, type code, sign.
constexpr std::array<OperatorSpec, 16> kNqOperators = {{
    {"hi", 1, kTypeOperand16, kSignUnsigned},
    {"lo", 1, kTypeOperand16, kSignUnsigned},
    {"sdaoff", 1, kTypeOperand16, kSignSigned},
    {"pcoff", 1, kTypeOperand16, kSignSigned},
    {"baseoff", 1, kTypeOperand16, kSignOther},
    {"base16off", 1, kTypeOperand16, kSignSigned},
    {"__gp", 0, kTypeOperand32, kSignOther},
    {"sizeof", 1, kTypeOperand32, kSignUnsigned},
    {"startof", 1, kTypeOperand32, kSignUnsigned},
    {"startofbase", 1, kTypeOperand32, kSignUnsigned},
    {"fims", 1, kTypeOther, kSignUnsigned},
    {"fimdh", 1, kTypeOther, kSignUnsigned},
    {"fimdl", 1, kTypeOther, kSignUnsigned},
    {"fimxh", 1, kTypeOther, kSignUnsigned},
    {"fimxm", 1, kTypeOther, kSignUnsigned},
    {"fimxl", 1, kTypeOther, kSignUnsigned},
}};

constexpr std::array<std::string_view, 0> kNoExtraBranches = {};

} // namespace

NqSpec::NqSpec(const CpuSettings &settings, std::span<const PredefinedSpec> predefined,
               std::span<const std::string_view> extraDelaySlotBranches)
    : Architecture(settings) {
  // -Rbe wins when both byte orders are given.
  if (settings.bigEndian)
    endianSymbol_ = PredefinedSpec{"__BigEndian__", "1"};
  else if (settings.littleEndian)
    endianSymbol_ = PredefinedSpec{"__LittleEndian__", "1"};

  setMaxRegisterNumber(kNqHighestRegister);
  addPredefinedSymbols(predefined);
  addRegisters(kNqRegisters, settings.newRegisterNames);
  addDelaySlotBranches(kNqDelaySlotBranches);
  addDelaySlotBranches(extraDelaySlotBranches);
  addOperatorSpecs(kNqOperators);
}

NqSpec::~NqSpec() = default;

void NqSpec::registerPredefinedSymbols(SymbolTable &table) {
  Architecture::registerPredefinedSymbols(table);
  if (endianSymbol_)
    definePredefinedSymbol(table, *endianSymbol_);
}

Nq16Spec::Nq16Spec(const CpuSettings &settings)
    : NqSpec(settings, kNq16Symbols, kNq16CoprocessorBranches) {}
Nq16Spec::~Nq16Spec() = default;

Nq16aSpec::Nq16aSpec(const CpuSettings &settings)
    : NqSpec(settings, kNq16aSymbols, kNoExtraBranches) {}
Nq16aSpec::~Nq16aSpec() = default;

} // namespace kolma
