// The choices of the command line that change a CPU description.
#pragma once

namespace kolma {

// The command-line choices that change a CPU description: -FPU defines
// __FPU__, -Rbe/-Rle a byte-order symbol (big endian wins when both are
// given), and the new register notation ($5 instead of r5).
struct CpuSettings {
  bool fpu = false;
  bool bigEndian = false;
  bool littleEndian = false;
  bool newRegisterNames = false;
};

} // namespace kolma
