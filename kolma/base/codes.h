// The codes that the command line chooses and the layers below it use: the
// character code of source files and the base of numbers that built-ins
// write; and the conventions for the files kolma opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kolma {

// How multi-byte characters of a source file are read.
enum CharacterCode : int32_t { CodeSingleByte = 0, CodeEuc = 1, CodeSjis = 2, CodeUtf8 = 3 };

// The base of numbers written back as tokens: octal with a leading 0,
// decimal, hexadecimal with 0x.
enum BaseCode : int32_t { BaseOctal = 0, BaseDecimal = 1, BaseHexadecimal = 2 };

// File names longer than this are refused before a file is opened.
inline constexpr size_t kMaxOpenedNameLength = 259;

} // namespace kolma
