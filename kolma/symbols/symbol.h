// The symbol model shared by both passes.
#pragma once

namespace kolma {

// Releases every symbol created during a pass.
void releaseSymbols();

} // namespace kolma
