#include "arch/cisc_cpu.h"

#include <array>
#include <string_view>

namespace kolma {

namespace {

// The nine predefined symbols of a CISC CPU, in the order they are defined;
// only the CPU symbol differs between the four CPUs.
constexpr std::array<PredefinedSpec, 9> ciscPredefinedSymbols(std::string_view cpuSymbol) {
  return {{
      {"__TRUE__", "1"},
      {"__FALSE__", "0"},
      {"__NULL__", "0"},
      {"__SIGNED__", "1"},
      {"__UNSIGNED__", "2"},
      {"__NUMBER__", "1"},
      {"__OTHER__", "255"},
      {cpuSymbol, "1"},
      {"__ORVANE__", "1"},
  }};
}

constexpr auto k460Symbols = ciscPredefinedSymbols("__460__");
constexpr auto k350Symbols = ciscPredefinedSymbols("__350__");
constexpr auto k350cSymbols = ciscPredefinedSymbols("__350C__");
constexpr auto k350xSymbols = ciscPredefinedSymbols("__350X__");

// Every CISC operator takes a parenthesized operand; its sign is that of
// __UNSIGNED__. The type code is never asked for: ?typeof is unavailable.
constexpr OperatorSpec ciscOperator(std::string_view name) { return {name, 1, 0, kSignUnsigned}; }

constexpr std::array<OperatorSpec, 8> kCiscOperators = {
    ciscOperator("startof"), ciscOperator("sizeof"), ciscOperator("fims"),  ciscOperator("fimdh"),
    ciscOperator("fimdl"),   ciscOperator("fimxh"),  ciscOperator("fimxm"), ciscOperator("fimxl"),
};

// The 350C adds code_addr to the common operators.
constexpr std::array<OperatorSpec, 9> k350cOperators = {
    ciscOperator("startof"), ciscOperator("sizeof"), ciscOperator("code_addr"),
    ciscOperator("fims"),    ciscOperator("fimdh"),  ciscOperator("fimdl"),
    ciscOperator("fimxh"),   ciscOperator("fimxm"),  ciscOperator("fimxl"),
};

} // namespace

CiscSpec::CiscSpec(const CpuSettings &settings, std::span<const PredefinedSpec> predefined,
                   std::span<const OperatorSpec> operators)
    : Architecture(settings) {
  addPredefinedSymbols(predefined);
  addOperatorSpecs(operators);
}

CiscSpec::~CiscSpec() = default;

K460Spec::K460Spec(const CpuSettings &settings) : CiscSpec(settings, k460Symbols, kCiscOperators) {}
K460Spec::~K460Spec() = default;

K350Spec::K350Spec(const CpuSettings &settings) : CiscSpec(settings, k350Symbols, kCiscOperators) {}
K350Spec::~K350Spec() = default;

K350cSpec::K350cSpec(const CpuSettings &settings)
    : CiscSpec(settings, k350cSymbols, k350cOperators) {}
K350cSpec::~K350cSpec() = default;

K350xSpec::K350xSpec(const CpuSettings &settings)
    : CiscSpec(settings, k350xSymbols, kCiscOperators) {}
K350xSpec::~K350xSpec() = default;

} // namespace kolma
