// Input files and names: suffix classes, the base name B, the number check
// of option values, and the input lists filled while the options are read.
#pragma once

#include "driver.h"

#include <string>
#include <string_view>

namespace vexdrv {

/// The suffix of a name: the text after the last "." of its final path
/// component, or empty when there is none.
std::string_view suffixOf(std::string_view name);

/// B: the name without its directory and without its suffix.
std::string baseName(std::string_view name);

/// The class of an input file and, for a suffix that is not one of the
/// driver's own, the class text of warning 522 (else empty).
struct InputClassification {
  InputClass inputClass;
  std::string_view warningText;
};
InputClassification classifyInput(std::string_view name);

/// The class of the -o name: like inputs but without their replacements
/// ("abs" is 7, an unknown suffix 0).
InputClass classifyOutput(std::string_view name);

/// The number check of option values: with suffix notation (-H) digits and a
/// base suffix, else decimal, "0x" hexadecimal or "0" octal.
bool isNumber(std::string_view text, bool suffixNotation);

/// Enters an input file word in the input lists (warning 522 where due).
void addInputFile(const std::string &name);

} // namespace vexdrv
