/*
 * Warns about a value outside the 32-bit range, yet still passes it unreduced to numberToken.
 */
#include "macro/builtin_host.h"
#include "base/error.h"
#include "expr/evaluator.h"

namespace kolma {

BuiltinHost::~BuiltinHost() = default;

const Token *makeNumber(int64_t value, BaseCode base) {
  if (!fitsIn32Bits(value))
    reportMessage(makeWarning(MessageId::ValueExceeds32Bits));
  return numberToken(value, base);
}

} // namespace kolma
