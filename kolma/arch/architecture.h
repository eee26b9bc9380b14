// The description of the target CPU: one object per run, chosen by CPU id.
//
// Everything that depends on the CPU sits behind Architecture: the
// predefined preprocessor symbols, the register names and numbers, the
// memory operators that may appear in operands (sizeof(x), hi(x)), the
// branch mnemonics with a delay slot, the codes with which ?typeof
// classifies an operand, and which CPU-specific built-in functions of the
// macro processor exist at all. The CPU classes name their static rows in
// their constructors; the lookup tables are made from them when first
// asked for (most runs never call a CPU built-in, and each run pays for
// what it asks), and nothing changes them afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arch/cpu_settings.h"
#include "text/parsing_framework.h"
#include "text/token.h"

namespace kolma {

class SymbolTable;

// Operand type codes answered by typeOf.
inline constexpr int32_t kTypeNumber = 1;
inline constexpr int32_t kTypeRegister = 2;
inline constexpr int32_t kTypeMemory = 3;
inline constexpr int32_t kTypeOperand8 = 4;
inline constexpr int32_t kTypeOperand16 = 5;
inline constexpr int32_t kTypeOperand32 = 6;
inline constexpr int32_t kTypeOperand64 = 7;
inline constexpr int32_t kTypeOther = 255;

// Sign codes answered by operatorSign.
inline constexpr int32_t kSignSigned = 1;
inline constexpr int32_t kSignUnsigned = 2;
inline constexpr int32_t kSignOther = 255;

// One memory operator (static tables of the CPU classes).
struct OperatorSpec {
  std::string_view name;
  int32_t takesArgument; // non-zero: written as name(operand)
  int32_t typeCode;      // typeOf of a call of the operator
  int32_t signCode;      // operatorSign of a call of the operator
};

// One register: classic name (r5), new-notation name ($5), number.
struct RegisterSpec {
  std::string_view name;
  std::string_view newName;
  int32_t number;
};

// One predefined symbol: its name and the text of its number.
struct PredefinedSpec {
  std::string_view name;
  std::string_view value;
};

class Architecture {
public:
  // Checks that an operand is a call of a memory operator: an identifier,
  // then for an operator with an operand a balanced parenthesized group,
  // then nothing more.
  class OperatorParser : public TokenStreamParsingFramework {
  public:
    explicit OperatorParser(TokenStream &source);
    ~OperatorParser() override;
    bool parse(const OperatorSpec &spec);
  };

  Architecture(const Architecture &) = delete;
  Architecture &operator=(const Architecture &) = delete;
  virtual ~Architecture();

  virtual void addPredefinedSymbols(std::span<const PredefinedSpec> specs);
  // Defines every predefined symbol in the table, and __FPU__ under -FPU.
  virtual void registerPredefinedSymbols(SymbolTable &table);

  virtual bool hasOperatorSign() const { return true; }
  // The sign code of an operand that is a call of a memory operator.
  virtual int32_t operatorSign(const TokenVector &tokens) const;
  virtual bool hasTypeOf() const { return true; }
  // The type code of an operand (number, register, operator call, memory).
  virtual int32_t typeOf(const TokenVector &tokens) const;
  virtual bool hasHi() const { return true; }
  virtual bool hasLo() const { return true; }
  virtual bool hasMemOffset() const { return true; }
  virtual bool hasMemBase() const { return true; }
  virtual bool hasNextReg() const { return true; }
  // The name of the register numbered one higher (the highest wraps to 0);
  // a name that is not a register is returned unchanged.
  virtual void nextRegister(std::string_view name, std::string &result) const;
  virtual bool hasRegType() const { return true; }
  virtual bool isRegister(std::string_view name) const;
  // The register's number; otherCode() for a name that is no register.
  virtual int32_t registerNumber(std::string_view name) const;
  virtual bool hasDelaySlot() const { return true; }
  virtual bool isDelaySlotBranch(std::string_view mnemonic) const;
  virtual int32_t otherCode() const = 0;
  virtual int32_t numberCode() const = 0;
  virtual int32_t registerCode() const = 0;
  virtual int32_t memoryCode() const = 0;

  // True when the operand evaluates as a constant expression.
  bool isConstantExpression(const TokenVector &tokens) const;
  // True when the operand is an offset followed by a parenthesized register.
  bool isMemoryOperand(const TokenVector &tokens) const;

  // Read access to the tables.
  const std::vector<PredefinedSpec> &predefinedSymbols() const { return predefinedSymbols_; }
  const std::map<std::string, int32_t, std::less<>> &registerNumbers() const {
    return tables().registerNumbers;
  }
  const std::map<int32_t, std::string> &registerNames() const { return tables().registerNames; }
  const std::set<std::string, std::less<>> &delaySlotBranches() const {
    return tables().delaySlotBranches;
  }
  const std::map<std::string, OperatorSpec, std::less<>> &operatorSpecs() const {
    return tables().operatorSpecs;
  }
  int32_t maxRegisterNumber() const { return maxRegisterNumber_; }

protected:
  explicit Architecture(const CpuSettings &settings);

  const CpuSettings &settings() const { return settings_; }

  // Table-filling helpers for the CPU classes' constructors. The rows are
  // static tables: they are kept by reference and read when the lookup
  // tables are first asked for, in the order they were added.
  void addRegisters(std::span<const RegisterSpec> specs, bool newNotation);
  void addDelaySlotBranches(std::span<const std::string_view> mnemonics);
  void addOperatorSpecs(std::span<const OperatorSpec> specs);
  void setMaxRegisterNumber(int32_t number) { maxRegisterNumber_ = number; }

  // Defines one predefined symbol: a macro replaced by one number token.
  static void definePredefinedSymbol(SymbolTable &table, const PredefinedSpec &spec);

private:
  struct Tables {
    std::map<std::string, int32_t, std::less<>> registerNumbers;
    std::map<int32_t, std::string> registerNames;
    std::set<std::string, std::less<>> delaySlotBranches;
    std::map<std::string, OperatorSpec, std::less<>> operatorSpecs;
  };
  struct RegisterRows {
    std::span<const RegisterSpec> specs;
    bool newNotation;
  };
  // The lookup tables, made from the rows on the first call.
  const Tables &tables() const {
    if (!tablesMade_)
      makeTables();
    return tables_;
  }
  void makeTables() const;

  CpuSettings settings_;
  std::vector<PredefinedSpec> predefinedSymbols_;
  std::vector<RegisterRows> registerRows_;
  std::vector<std::span<const std::string_view>> branchRows_;
  std::vector<std::span<const OperatorSpec>> operatorRows_;
  mutable Tables tables_;
  mutable bool tablesMade_ = false;
  int32_t maxRegisterNumber_ = 0;
};

// Creates the description for a CPU id (0 to 6) and makes it the current one;
// an unknown id is an internal error.
void createArchitecture(int32_t cpuId, const CpuSettings &settings = {});
// The current description; an internal error when none was created.
Architecture &currentArchitecture();
void destroyArchitecture();

} // namespace kolma
