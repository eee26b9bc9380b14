// Entry point of kolma.
#include <iostream>
#include <string>
#include <vector>

#include "app/kolma.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  try {
    const int32_t status = kolma::application().run(args);
    kolma::exitCleanUp();
    return status;
  } catch (...) {
    std::cerr << "KOLMA-Fatal-401 : Unknown exception\n";
    std::cerr.flush();
    kolma::exitCleanUp();
    return 3;
  }
}
