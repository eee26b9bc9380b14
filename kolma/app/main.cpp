// Entry point of kolma.
#include <string>
#include <vector>

#include "app/kolma.h"

// Copies the argument words for runEntryPoint, which wraps the application's run in set-up and
// clean-up.
int main(int argc, char **argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return kolma::runEntryPoint(
      args, [](const std::vector<std::string> &words) { return kolma::application().run(words); });
}
