// The catalogue form on standard error.
#include "output/diagnostic_consumers.h"

#include "base/reproducible.h"

namespace kolma {

namespace {

class CatalogueConsumer final : public DiagnosticConsumer {
public:
  explicit CatalogueConsumer(std::ostream &out) : out_(out) {}

  // Kept until finish(): standard error is unbuffered, and one write per
  // message would cost a system call each.
  void handle(const Diagnostic &diagnostic) override {
    if (diagnostic.kind != MessageKind::User)
      pending_ += catalogueLine(diagnostic, ReproducibleOutput::asIs());
  }
  bool showsNotes() const override { return false; }
  Message *finish(const DiagnosticTotals &) override {
    out_ << pending_ << std::flush;
    pending_.clear();
    return nullptr;
  }

private:
  std::ostream &out_;
  std::string pending_;
};

} // namespace

std::unique_ptr<DiagnosticConsumer> makeCatalogueConsumer(std::ostream &out,
                                                          const DiagnosticFormSettings &) {
  return std::make_unique<CatalogueConsumer>(out);
}

} // namespace kolma
