#include "base/number.h"

#include "base/characters.h"
#include "base/error.h"

namespace kolma {

namespace {

// Value of c as a digit of `base`, or -1.
int digitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < base ? value : -1;
}

bool outside32Bits(int64_t value) { return value < -2147483648LL || value > 4294967295LL; }

// Accumulates the digits in `base`; false at the first character that is
// not a digit of the base. The flag is checked after every digit.
bool accumulate(std::string_view digits, int base, uint64_t &value, bool *overflow) {
  for (char c : digits) {
    int digit = digitValue(c, base);
    if (digit < 0)
      return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (overflow != nullptr && outside32Bits(static_cast<int64_t>(value)))
      *overflow = true;
  }
  return true;
}

} // namespace

int64_t parseNumber(std::string_view text, bool *overflow) {
  if (text.empty())
    raiseError(MessageId::InvalidNumber);
  const bool negative = text.front() == '-';
  if (isSign(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  if (text.empty())
    raiseError(MessageId::InvalidNumber);

  uint64_t value = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (text.size() == 2 || !accumulate(text.substr(2), 16, value, overflow))
      raiseError(MessageId::InvalidNumber);
  } else if (text.size() >= 2 && text[0] == '0' &&
             (text[1] == 'y' || text[1] == 'Y' || text[1] == 'b' || text[1] == 'B')) {
    if (text.size() == 2 || !accumulate(text.substr(2), 2, value, overflow))
      raiseError(MessageId::InvalidNumber);
  } else if (text[0] == '0') {
    if (!accumulate(text.substr(1), 8, value, overflow)) {
      // An octal prefix on a decimal number: the digits are read again as
      // decimal ("09" is nine).
      value = 0;
      if (!accumulate(text.substr(1), 10, value, overflow))
        raiseError(MessageId::InvalidNumber);
      if (overflow != nullptr)
        reportMessage(makeWarning(MessageId::OctalPrefixOnDecimal));
    }
  } else if (!accumulate(text, 10, value, overflow)) {
    raiseError(MessageId::InvalidNumber);
  }

  int64_t result = static_cast<int64_t>(value);
  if (negative)
    result = static_cast<int64_t>(0 - value);
  if (overflow != nullptr && outside32Bits(result))
    *overflow = true;
  return result;
}

} // namespace kolma
