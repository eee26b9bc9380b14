#include "macro/macro_processor.h"

namespace kolma {

void runMacroProcessingPass(Text &, const PassSettings &) {}

} // namespace kolma
