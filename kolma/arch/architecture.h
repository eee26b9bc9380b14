// The description of the target CPU: one object per run, chosen by CPU id.
#pragma once

#include <cstdint>

namespace kolma {

class Architecture {
public:
  explicit Architecture(int32_t cpuId) : cpuId_(cpuId) {}
  virtual ~Architecture();
  int32_t cpuId() const { return cpuId_; }

private:
  int32_t cpuId_;
};

// Creates the description for a CPU id (0 to 6) and makes it the current one;
// an unknown id is an internal error.
void createArchitecture(int32_t cpuId);
// The current description; an internal error when none was created.
Architecture& currentArchitecture();
void destroyArchitecture();

} // namespace kolma
