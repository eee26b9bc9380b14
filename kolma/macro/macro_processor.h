// The macro-processing pass.
#pragma once

namespace kolma {

class Text;
struct PassSettings;

// Runs the macro-processing pass over the whole text store.
void runMacroProcessingPass(Text &text, const PassSettings &settings);

} // namespace kolma
