#include "symbols/symbol.h"

namespace kolma {

void releaseSymbols() {}

} // namespace kolma
