/*
 * Leaves the text it is given exactly as it was.
 */
#include "macro/macroprocessor.h"

namespace kolma {

void runMacroProcessingPass(Text&) {}

} // namespace kolma
