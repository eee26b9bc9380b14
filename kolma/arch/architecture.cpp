// Operand classification for the macro processor's CPU built-ins.
//
// typeOf tries, in order: nothing left after trimming one blank at each end
// (other), a constant expression (number), a register name (register), a
// call of a memory operator (the operator's own type code), an offset with a
// parenthesized register base (memory), else other. For example on a RISC
// CPU:
//   1+2      -> number      r5, R5   -> register
//   hi(x)    -> 5           16(sp)   -> memory     16(x) -> other
// The operator test compares the operator's name with the start of the
// operand's text only, and walks the operators in name order, so high(x) is
// read as a call of hi where the CPU has one.
//
// The trial parses (expression, operator call, memory operand) never report
// anything: a message raised while they read only means "no".
#include "arch/architecture.h"

#include <memory>

#include "arch/cisc_cpu.h"
#include "arch/nq_cpu.h"
#include "base/error.h"
#include "expr/evaluator.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "text/token_stream.h"

namespace kolma {

namespace {

std::unique_ptr<Architecture> current;

constexpr std::string_view kModule = "architecture";

// The operand without one blank token at each end.
TokenVector trimmed(TokenVector tokens) {
  trimOneBlank(tokens);
  return tokens;
}

} // namespace

Architecture::Architecture(const CpuSettings &settings) : settings_(settings) {}
Architecture::~Architecture() = default;

void Architecture::addPredefinedSymbols(std::span<const PredefinedSpec> specs) {
  predefinedSymbols_.insert(predefinedSymbols_.end(), specs.begin(), specs.end());
}

void Architecture::definePredefinedSymbol(SymbolTable &table, const PredefinedSpec &spec) {
  const TokenVector replacement{intern(spec.value, TokenKind::Number)};
  table.add(makePredefined(std::string(spec.name), replacement));
}

void Architecture::registerPredefinedSymbols(SymbolTable &table) {
  for (const PredefinedSpec &spec : predefinedSymbols_)
    definePredefinedSymbol(table, spec);
  if (settings_.fpu)
    definePredefinedSymbol(table, PredefinedSpec{"__FPU__", "1"});
}

void Architecture::addRegisters(std::span<const RegisterSpec> specs, bool newNotation) {
  registerRows_.push_back(RegisterRows{specs, newNotation});
  tablesMade_ = false;
}

void Architecture::addDelaySlotBranches(std::span<const std::string_view> mnemonics) {
  if (!mnemonics.empty())
    branchRows_.push_back(mnemonics);
  tablesMade_ = false;
}

void Architecture::addOperatorSpecs(std::span<const OperatorSpec> specs) {
  operatorRows_.push_back(specs);
  tablesMade_ = false;
}

void Architecture::makeTables() const {
  tables_ = Tables{};
  for (const RegisterRows &rows : registerRows_) {
    for (const RegisterSpec &spec : rows.specs) {
      std::string name(rows.newNotation ? spec.newName : spec.name);
      tables_.registerNumbers.emplace(name, spec.number);
      if (!rows.newNotation) {
        std::string upper = name;
        toUpperString(upper);
        tables_.registerNumbers.emplace(upper, spec.number);
      }
      // The first name of a number stays: ?nextreg never produces an alias.
      tables_.registerNames.emplace(spec.number, name);
    }
  }
  for (std::span<const std::string_view> mnemonics : branchRows_)
    for (std::string_view mnemonic : mnemonics)
      tables_.delaySlotBranches.emplace(mnemonic);
  for (std::span<const OperatorSpec> specs : operatorRows_)
    for (const OperatorSpec &spec : specs)
      tables_.operatorSpecs.emplace(std::string(spec.name), spec);
  tablesMade_ = true;
}

bool Architecture::isRegister(std::string_view name) const {
  return registerNumbers().find(name) != registerNumbers().end();
}

int32_t Architecture::registerNumber(std::string_view name) const {
  auto found = registerNumbers().find(name);
  return found == registerNumbers().end() ? otherCode() : found->second;
}

bool Architecture::isDelaySlotBranch(std::string_view mnemonic) const {
  return delaySlotBranches().find(mnemonic) != delaySlotBranches().end();
}

void Architecture::nextRegister(std::string_view name, std::string &result) const {
  auto found = registerNumbers().find(name);
  if (found == registerNumbers().end()) {
    result = name;
    return;
  }
  int32_t next = found->second + 1;
  if (next > maxRegisterNumber_)
    next = 0;
  auto named = registerNames().find(next);
  if (named == registerNames().end())
    raiseInternal(kModule, 1);
  result = named->second;
}

bool Architecture::isConstantExpression(const TokenVector &tokens) const {
  TokenBuffer buffer(tokens);
  MacroprocessExpressionEvaluator evaluator(buffer);
  evaluator.setQuiet();
  try {
    int64_t value = 0;
    evaluator.evaluate(value);
  } catch (const RaisedMessage &raised) {
    if (raised.endsRun())
      throw;
    return false;
  }
  return true;
}

bool Architecture::isMemoryOperand(const TokenVector &tokens) const {
  TokenBuffer buffer(trimmed(tokens));
  OffsetBaseParser parser(buffer);
  TokenVector offset;
  TokenVector base;
  if (!parser.split(offset, base))
    return false;
  return isRegister(textOfTokens(trimmed(std::move(base))));
}

int32_t Architecture::operatorSign(const TokenVector &tokens) const {
  if (tokens.empty())
    return otherCode();
  auto found = operatorSpecs().find(tokens.front()->text());
  if (found == operatorSpecs().end())
    return otherCode();
  TokenBuffer buffer(tokens);
  OperatorParser parser(buffer);
  return parser.parse(found->second) ? found->second.signCode : otherCode();
}

int32_t Architecture::typeOf(const TokenVector &tokens) const {
  const TokenVector operand = trimmed(tokens);
  if (operand.empty())
    return otherCode();
  if (isConstantExpression(operand))
    return numberCode();
  const std::string text = textOfTokens(operand);
  if (isRegister(text))
    return registerCode();
  for (const auto &[name, spec] : operatorSpecs()) {
    if (!text.starts_with(name))
      continue;
    TokenBuffer buffer(operand);
    OperatorParser parser(buffer);
    if (parser.parse(spec))
      return spec.typeCode;
  }
  if (isMemoryOperand(operand))
    return memoryCode();
  return otherCode();
}

Architecture::OperatorParser::OperatorParser(TokenStream &source)
    : TokenStreamParsingFramework(source) {}

Architecture::OperatorParser::~OperatorParser() = default;

bool Architecture::OperatorParser::parse(const OperatorSpec &spec) {
  try {
    // The identifier's text is not compared: typeOf matches names by prefix.
    expectNonBlank(TokenKind::Identifier);
    if (spec.takesArgument != 0) {
      expectNonBlank(TokenKind::LeftParen);
      skipParenthesized();
    }
    return nextNonBlank() == nullptr;
  } catch (const RaisedMessage &raised) {
    if (raised.endsRun())
      throw;
    return false;
  }
}

void createArchitecture(int32_t cpuId, const CpuSettings &settings) {
  switch (cpuId) {
  case 0: // 6SP
  case 1: // 6S
    current = std::make_unique<Nq16Spec>(settings);
    return;
  case 2: // 16A
    current = std::make_unique<Nq16aSpec>(settings);
    return;
  case 3:
    current = std::make_unique<K460Spec>(settings);
    return;
  case 4:
    current = std::make_unique<K350Spec>(settings);
    return;
  case 5:
    current = std::make_unique<K350cSpec>(settings);
    return;
  case 6:
    current = std::make_unique<K350xSpec>(settings);
    return;
  default:
    raiseInternal(kModule, 2);
  }
}

Architecture &currentArchitecture() {
  if (!current)
    raiseInternal(kModule, 3);
  return *current;
}

void destroyArchitecture() { current.reset(); }

} // namespace kolma
