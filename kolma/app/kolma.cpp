#include "app/kolma.h"

#include <iostream>

#include "app/banner.h"
#include "app/error.h"
#include "app/option.h"
#include "text/text.h"

namespace kolma {

namespace {
std::unique_ptr<Application> applicationInstance;
}

Application::Application() : text_(std::make_unique<Text>()) {}
Application::~Application() = default;

int32_t Application::run(const std::vector<std::string>& args) {
  if (args.size() <= 1) {
    std::cout << kBannerTitle << "\n" << kBannerNotice << "\n\n" << kUsageLine << "\n";
    return ExitOk;
  }
  return messageManager().exitStatus();
}

Application& application() {
  if (!applicationInstance)
    applicationInstance = std::make_unique<Application>();
  return *applicationInstance;
}

void exitCleanUp() {
  clearMessages();
  applicationInstance.reset();
  destroyMessageManager();
  destroyOptions();
}

} // namespace kolma
