/*
 * Hands tokens back to the current input stream, ignoring a null token.
 */
#include "pass/expander.h"

namespace kolma {

Expander::~Expander() = default;

void Expander::unget(const Token *token) {
  if (token != nullptr)
    input_->unget(token);
}

} // namespace kolma
