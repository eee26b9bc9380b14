// The macro-processing pass.
#pragma once

namespace kolma {

class Text;

// Runs the macro-processing pass over the whole text store.
void runMacroProcessingPass(Text& text);

} // namespace kolma
