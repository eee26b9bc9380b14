#include "arch/architecture.h"

#include <memory>

#include "app/error.h"

namespace kolma {

namespace {
std::unique_ptr<Architecture> current;
} // namespace

Architecture::~Architecture() = default;

void createArchitecture(int32_t cpuId) {
  if (cpuId < 0 || cpuId > 6)
    raiseInternal("architecture", 1);
  current = std::make_unique<Architecture>(cpuId);
}

Architecture& currentArchitecture() {
  if (!current)
    raiseInternal("architecture", 2);
  return *current;
}

void destroyArchitecture() { current.reset(); }

} // namespace kolma
