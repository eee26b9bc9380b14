#include "app/option.h"

#include <memory>

namespace kolma {

namespace {
std::unique_ptr<Options> optionsInstance;
}

void Options::parse(const std::vector<std::string>&) {}

void Options::appendRuntimeText(std::string_view word) {
  if (!runtimeText_.empty())
    runtimeText_ += ' ';
  runtimeText_ += word;
}

Options& options() {
  if (!optionsInstance)
    optionsInstance = std::make_unique<Options>();
  return *optionsInstance;
}

void destroyOptions() { optionsInstance.reset(); }

} // namespace kolma
