// The CISC CPU descriptions (460, 350, 350C and 350X).
//
// A CISC description has predefined symbols and memory operators but no
// register names and no delay-slot branches; of the CPU-specific built-in
// functions of the macro processor only ?operator_sign may be used.
#pragma once

#include <span>

#include "arch/architecture.h"

namespace kolma {

// Common base of the four CISC CPUs; only the CPU classes can be built.
class CiscSpec : public Architecture {
public:
  ~CiscSpec() override;

  bool hasTypeOf() const override { return false; }
  bool hasHi() const override { return false; }
  bool hasLo() const override { return false; }
  bool hasMemOffset() const override { return false; }
  bool hasMemBase() const override { return false; }
  bool hasNextReg() const override { return false; }
  bool hasRegType() const override { return false; }
  bool hasDelaySlot() const override { return false; }

  // A CISC CPU classifies only numbers; registers and memory operands fall
  // into "other".
  int32_t otherCode() const final { return kTypeOther; }
  int32_t numberCode() const final { return kTypeNumber; }
  int32_t registerCode() const final { return kTypeOther; }
  int32_t memoryCode() const final { return kTypeOther; }

protected:
  CiscSpec(const CpuSettings &settings, std::span<const PredefinedSpec> predefined,
           std::span<const OperatorSpec> operators);
};

class K460Spec final : public CiscSpec {
public:
  explicit K460Spec(const CpuSettings &settings = {});
  ~K460Spec() override;
};

class K350Spec final : public CiscSpec {
public:
  explicit K350Spec(const CpuSettings &settings = {});
  ~K350Spec() override;
};

class K350cSpec final : public CiscSpec {
public:
  explicit K350cSpec(const CpuSettings &settings = {});
  ~K350cSpec() override;
};

class K350xSpec final : public CiscSpec {
public:
  explicit K350xSpec(const CpuSettings &settings = {});
  ~K350xSpec() override;
};

} // namespace kolma
