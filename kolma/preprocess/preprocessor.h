// The # preprocessing pass.
#pragma once

#include <cstdint>

namespace kolma {

class Text;

// Runs the preprocessing pass over the whole text store.
void runPreprocessingPass(Text& text, int32_t sourceLineCount);

} // namespace kolma
