#include "preprocess/preprocessor.h"

namespace kolma {

void runPreprocessingPass(Text&, int32_t) {}

} // namespace kolma
