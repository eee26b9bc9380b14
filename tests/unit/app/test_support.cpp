/*
 * Writes a scratch file and reads a file back whole, both in binary mode so no line end is
 * translated; a file that cannot be opened reads as empty.
 */
#include "test_support.h"

#include <fstream>
#include <sstream>

namespace kolma::test {

std::string ScratchDirectory::write(const std::string &name, const std::string &contents) const {
  const std::string full = file(name);
  std::ofstream out(full, std::ios::binary);
  out << contents;
  return full;
}

std::string readFile(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

} // namespace kolma::test
