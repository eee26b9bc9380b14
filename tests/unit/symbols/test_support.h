// Helpers of the symbol suites: the shared helpers, and runs without the
// identifier limit.
#pragma once

#include "support/test_support.h"
#include "symbols/symbol_table.h"

namespace kolma::testing {

// Runs without the identifier limit (as under --no-identifier-limit) for
// the lifetime of the object.
class NoIdentifierLimit {
public:
  NoIdentifierLimit() { setIdentifierLimit(false); }
  ~NoIdentifierLimit() { setIdentifierLimit(true); }
  NoIdentifierLimit(const NoIdentifierLimit &) = delete;
  NoIdentifierLimit &operator=(const NoIdentifierLimit &) = delete;
};

} // namespace kolma::testing
