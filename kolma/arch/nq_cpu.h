// The RISC CPU descriptions of the NQ family: NQ16 (-T 6SP and -T 6S) and
// NQ16A (-T 16A).
//
// A RISC description has the 32 general registers with their aliases,
// predefined symbols for registers, operand classes and instruction-set
// modes, the memory operators and the branch mnemonics with a delay slot; all
// CPU-specific built-in functions of the macro processor may be used. The
// two CPUs differ only in their CPU symbol and in the coprocessor branches,
// which only NQ16 has.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "arch/architecture.h"

namespace kolma {

// Common base of the two NQ CPUs; only the CPU classes can be built.
class NqSpec : public Architecture {
public:
  ~NqSpec() override;

  // Defines the CPU's symbols and then the byte-order symbol chosen by -Rbe
  // or -Rle, if any.
  void registerPredefinedSymbols(SymbolTable &table) override;

  int32_t otherCode() const final { return kTypeOther; }
  int32_t numberCode() const final { return kTypeNumber; }
  int32_t registerCode() const final { return kTypeRegister; }
  int32_t memoryCode() const final { return kTypeMemory; }

  // The byte-order symbol (__BigEndian__ or __LittleEndian__), if any.
  const std::optional<PredefinedSpec> &endianSymbol() const { return endianSymbol_; }

protected:
  NqSpec(const CpuSettings &settings, std::span<const PredefinedSpec> predefined,
         std::span<const std::string_view> extraDelaySlotBranches);

private:
  std::optional<PredefinedSpec> endianSymbol_;
};

class Nq16Spec final : public NqSpec {
public:
  explicit Nq16Spec(const CpuSettings &settings = {});
  ~Nq16Spec() override;
};

class Nq16aSpec final : public NqSpec {
public:
  explicit Nq16aSpec(const CpuSettings &settings = {});
  ~Nq16aSpec() override;
};

} // namespace kolma
