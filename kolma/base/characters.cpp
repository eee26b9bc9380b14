/*
 * Tests for bytes that no other character class claims and changes the case of ASCII letters in
 * place.
 */
#include "base/characters.h"

namespace kolma {

bool isOtherChar(int c) {
  if (c < 0 || isIdentifierStart(c) || isDigitChar(c) || isBlank(c) || c == '\n')
    return false;
  switch (c) {
  case '!':
  case '"':
  case '#':
  case '%':
  case '&':
  case '\'':
  case '(':
  case ')':
  case '*':
  case '+':
  case '-':
  case '.':
  case '/':
  case ':':
  case ';':
  case '<':
  case '=':
  case '>':
  case '?':
  case '@':
  case '^':
  case '~':
  case '|':
    return false;
  // What is left counts as other: for example '$', ',', '[', a carriage return and bytes from 0x80
  // up.
  default:
    return true;
  }
}

void toUpperString(std::string &text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
}

void toLowerString(std::string &text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
}

} // namespace kolma
