// Character classes and case conversion on single byte values. They never
// depend on the process locale.
#pragma once

#include <string>

namespace kolma {

// Character classes on single byte values (0 to 255; -1 is the end of the
// input and belongs to no class). Letters are ASCII only.
constexpr bool isLetterChar(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isIdentifierStart(int c) { return c == '_' || isLetterChar(c); }
constexpr bool isDigitChar(int c) { return c >= '0' && c <= '9'; }
constexpr bool isBlank(int c) { return c == ' ' || c == '\t'; }
constexpr bool isSign(int c) { return c == '+' || c == '-'; }
// First byte of a Shift-JIS double-byte character.
inline bool isLeadByte(int c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// Not a letter, digit, "_", blank, line feed, end of input or operator
// character.
bool isOtherChar(int c);

// ASCII case conversion of every byte, in place.
void toUpperString(std::string &text);
void toLowerString(std::string &text);

} // namespace kolma
