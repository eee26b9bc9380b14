// The error file (-e): header, the catalogue form of every message, trailer.
#include "base/banner.h"
#include "base/error.h"
#include "base/output_file.h"
#include "base/reproducible.h"
#include "output/diagnostic_consumers.h"

namespace kolma {

namespace {

class ErrorFileConsumer final : public DiagnosticConsumer {
public:
  ErrorFileConsumer(const std::string &fileName, std::string programPath, const FilesRead &inputs,
                    const ReproducibleOutput &names)
      : programPath_(std::move(programPath)), names_(names), file_(inputs) {
    file_.openOrRaise(fileName, MessageId::CannotOpenErrorFile);
  }

  // The program path, "ERROR/WARNING MESSAGE", the file name and the date;
  // an empty line; the banner; an empty line.
  void begin() override {
    file_.stream() << names_.outputPath(programPath_) << " ERROR/WARNING MESSAGE "
                   << names_.outputPath(file_.name()) << " " << names_.outputDateText() << "\n\n"
                   << kBannerTitle << "\n"
                   << kBannerNotice << "\n\n";
  }

  void handle(const Diagnostic &diagnostic) override {
    file_.stream() << catalogueLine(diagnostic, names_);
  }
  bool showsNotes() const override { return false; }

  // "END OF MESSAGE", after an empty line when anything was counted.
  Message *finish(const DiagnosticTotals &totals) override {
    std::ostream &out = file_.stream();
    if (totals.errors + totals.warnings > 0)
      out << "\n";
    out << "END OF MESSAGE\n";
    const OutputFile::Commit result = file_.commit();
    if (result == OutputFile::Commit::Written)
      return nullptr;
    if (result == OutputFile::Commit::SameAsInput)
      return makeFatal(MessageId::SameFileNameTwice, file_.name());
    Message *failure = makeFatal(MessageId::CannotOpenErrorFile, file_.name());
    failure->setReason(file_.failureReason());
    return failure;
  }

private:
  std::string programPath_;
  const ReproducibleOutput &names_;
  OutputFile file_;
};

} // namespace

std::unique_ptr<DiagnosticConsumer> openErrorFileConsumer(const std::string &fileName,
                                                          const std::string &programPath,
                                                          const FilesRead &inputs,
                                                          const ReproducibleOutput &names) {
  return std::make_unique<ErrorFileConsumer>(fileName, programPath, inputs, names);
}

} // namespace kolma
