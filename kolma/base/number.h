// Number text as the tools read it: the prefixes 0x (hexadecimal), 0b and 0y
// (binary) and 0 (octal), with an optional sign.
#pragma once

#include <cstdint>
#include <string_view>

namespace kolma {

// Converts number text ("0x1F", "0b101", "0y11", "017", "42", with an
// optional sign) to a value accumulated in 64 bits. Invalid text raises
// Error 241. With `overflow` given, the flag is set (never cleared) when
// the value leaves -2,147,483,648 to 4,294,967,295, and an octal prefix on
// a decimal number ("09") records Warning 541.
int64_t parseNumber(std::string_view text, bool *overflow = nullptr);

} // namespace kolma
