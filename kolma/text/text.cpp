#include "text/text.h"

namespace kolma {

Text::Text() = default;
Text::~Text() = default;

} // namespace kolma
