// The catalogue form on standard error.
#include "output/diagnostic_consumers.h"

namespace kolma {

namespace {

class CatalogueConsumer final : public DiagnosticConsumer {
public:
  explicit CatalogueConsumer(std::ostream &out) : out_(out) {}

  void handle(const Diagnostic &diagnostic) override {
    if (diagnostic.kind != MessageKind::User)
      out_ << catalogueLine(diagnostic, false) << std::flush;
  }
  Message *finish(const DiagnosticTotals &) override { return nullptr; }

private:
  std::ostream &out_;
};

} // namespace

std::unique_ptr<DiagnosticConsumer> makeCatalogueConsumer(std::ostream &out) {
  return std::make_unique<CatalogueConsumer>(out);
}

} // namespace kolma
