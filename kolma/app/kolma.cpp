#include "app/kolma.h"

#include <iostream>
#include <new>
#include <optional>
#include <streambuf>
#include <string_view>

#include "app/option.h"
#include "arch/architecture.h"
#include "base/banner.h"
#include "base/codes.h"
#include "base/error.h"
#include "base/files_read.h"
#include "base/platform.h"
#include "base/reproducible.h"
#include "macro/macro_processor.h"
#include "output/dependency_writer.h"
#include "output/diagnostic_consumers.h"
#include "output/writer.h"
#include "preprocess/preprocessor.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "text/source_file.h"
#include "text/text.h"
#include "text/token.h"

namespace kolma {

namespace {

// Module name of the internal errors raised here.
constexpr std::string_view kModule = "kolma";
constexpr size_t kReserveSize = 65536;
// The name of the main source read from standard input.
constexpr const char *kStandardInputName = "<stdin>";

std::unique_ptr<Application> applicationInstance;

// Memory set aside at start and given back when an allocation fails, so
// that the out-of-memory message can still be made and printed.
char *reserveBlock = nullptr;

void releaseReserve() {
  delete[] reserveBlock;
  reserveBlock = nullptr;
}

void outOfMemory() {
  releaseReserve();
  throw std::bad_alloc();
}

} // namespace

// Standard output as run() writes it (the banner, --help, ?msg_stdout):
// every write goes on to the stream's own buffer, and the system's reason
// for the first one that fails is kept. The stream writes nothing more once
// a write failed, so at the last flush the reason would be gone.
class StandardOutputBuffer final : public std::streambuf {
public:
  explicit StandardOutputBuffer(std::ostream &stream)
      : stream_(stream), inner_(stream.rdbuf(this)) {}
  ~StandardOutputBuffer() override { stream_.rdbuf(inner_); }
  StandardOutputBuffer(const StandardOutputBuffer &) = delete;
  StandardOutputBuffer &operator=(const StandardOutputBuffer &) = delete;

  // The system's error number of the first failed write (0: none).
  int firstError() const { return firstError_; }

protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    platform::clearSystemError();
    const int_type written = inner_->sputc(traits_type::to_char_type(c));
    if (traits_type::eq_int_type(written, traits_type::eof()))
      keepError();
    return written;
  }
  std::streamsize xsputn(const char *text, std::streamsize size) override {
    platform::clearSystemError();
    const std::streamsize written = inner_->sputn(text, size);
    if (written < size)
      keepError();
    return written;
  }
  int sync() override {
    platform::clearSystemError();
    const int result = inner_->pubsync();
    if (result != 0)
      keepError();
    return result;
  }

private:
  void keepError() {
    if (firstError_ == 0)
      firstError_ = platform::lastSystemError();
  }

  std::ostream &stream_;
  std::streambuf *inner_;
  int firstError_ = 0;
};

Application::Application()
    : text_(std::make_unique<Text>()), listWriter_(filesRead_, reproducible_) {}
Application::~Application() = default;

int32_t Application::run(const std::vector<std::string> &args) {
  const StandardOutputBuffer standardOutput(std::cout);
  standardOutput_ = &standardOutput;
  const int32_t status = runSteps(args);
  standardOutput_ = nullptr;
  return status;
}

int32_t Application::runSteps(const std::vector<std::string> &args) {
  MessageManager &manager = messageManager();
  manager.setErrorFileOpener([this](const std::string &fileName, const std::string &programPath) {
    return openErrorFileConsumer(fileName, programPath, filesRead_, reproducible_);
  });
  manager.setFileNames(reproducible_);
  programPath_ = args.empty() ? std::string() : args.front();
  options().appendRuntimeText(programPath_);
  const std::vector<std::string> arguments(args.empty() ? args.end() : args.begin() + 1,
                                           args.end());
  if (arguments.empty()) {
    printBanner();
    std::cout << kUsageLine << "\n";
  } else if (runUnderHandlers([&] { return process(arguments); })) {
    finish();
    return manager.exitStatus();
  }
  // Only a failure of standard output is printed here, in the form the
  // options chose: the version banner leaves the option warnings unprinted.
  if (const Message *failure = checkStandardOutput()) {
    chooseStandardErrorForm();
    manager.showOnStandardError(*failure);
    manager.finishStandardError();
  }
  return manager.exitStatus();
}

bool Application::process(const std::vector<std::string> &arguments) {
  const Options &given = options();
  parseCommandLine(arguments);
  if (given.isSet(OptHelp)) {
    std::cout << helpText() << std::flush;
    return false;
  }
  if (given.isSet(OptVersion) || given.isSet(OptVersionLong)) {
    printBanner();
    return false;
  }
  // Only a name that passed the command line's checks is ever removed.
  dependencyFile_ = given.dependencyFileName();
  if (!given.isSet(OptNoBanner))
    printBanner();
  setOutputDate();
  if (!given.isSet(OptSource))
    raiseFatal(MessageId::SourceFileMissing);
  if (given.isSet(OptErrorFile))
    messageManager().openErrorFile(given.errorFileName(), programPath_);
  if (given.isSet(OptList) || given.isSet(OptListLong))
    openListFile();
  std::string optionMessages;
  messageManager().collect(optionMessages);
  listWriter_.setMessageText(std::move(optionMessages));
  if (failed())
    return true;
  passSettings_ = given.passSettings();
  passSettings_.reproducible = &reproducible_;
  setIdentifierLimit(!given.isSet(OptNoIdentifierLimit));
  readSource();
  if (failed())
    return true;
  if (!given.isSet(OptDisablePreprocess)) {
    preprocess();
    if (failed())
      return true;
  }
  macroProcess();
  if (failed())
    return true;
  refuseInputsAsOutputs();
  makeDependencyRules();
  writeOutput();
  writeDependencies();
  return true;
}

// A fatal message of the command line still shows the banner unless -$ was
// accepted before it.
void Application::parseCommandLine(const std::vector<std::string> &arguments) {
  try {
    options().parse(arguments, filesRead_);
    for (const auto &[from, to] : options().filePrefixMappings())
      reproducible_.addFilePrefixMapping(from, to);
    createArchitecture(options().cpuId(), options().cpuSettings());
  } catch (const RaisedMessage &) {
    if (!options().isSet(OptNoBanner))
      printBanner();
    throw;
  }
}

// SOURCE_DATE_EPOCH, when set, gives the date written into the error and
// list files (in UTC); a value that is not a number of seconds is fatal.
void Application::setOutputDate() {
  const std::optional<std::string> epoch = platform::environmentVariable("SOURCE_DATE_EPOCH");
  if (!epoch)
    return;
  const std::optional<int64_t> seconds = parseSourceDateEpoch(*epoch);
  if (!seconds)
    raiseFatal(MessageId::InvalidOptionValue, "SOURCE_DATE_EPOCH");
  reproducible_.setOutputTime(seconds);
}

// The list file is created here (beside its final name) and laid out at
// finish.
void Application::openListFile() {
  const Options &given = options();
  ListingLayout layout;
  if (given.isSet(OptPageLines) || given.isSet(OptListPageLine))
    layout.pageLines = given.pageLines();
  if (given.isSet(OptPageWidth) || given.isSet(OptListPageWidth))
    layout.pageWidth = given.pageWidth();
  layout.runtimeText = given.runtimeText();
  listWriter_.setLayout(std::move(layout));
  listWriter_.open(given.listFileName());
}

// The option prologue (line number 0) goes first, then the lines of the
// file; the file's physical line count is kept for the line limit.
//
// Standard input ("-" or /dev/stdin) is shown as "<stdin>" in messages and
// debug directives, as C compilers show it; it has no folder, so quoted
// includes are searched from the working directory. It is no dependency.
void Application::readSource() {
  const Options &given = options();
  const bool standardInput = given.sourceIsStandardInput();
  const std::string name = standardInput ? kStandardInputName : given.sourceFileName();
  FileSource input;
  // A regular file or a pipe (standard input, a process substitution); a
  // device such as /dev/zero would be read without end.
  const bool readable = standardInput ? platform::isStandardInputReadable()
                                      : platform::isReadableRegularFileOrPipe(name);
  if (!readable || !input.open(standardInput ? "/dev/stdin" : name))
    raiseFileFatal(MessageId::CannotOpenInputFile, given.sourceFileName(),
                   standardInput ? std::string() : platform::readFailureReason(name));
  SourceFile *file = SourceFile::create(name, 0);
  if (standardInput) {
    filesRead_.addStandardInput();
  } else {
    filesRead_.addSourceFile(name, name);
    sourcePath_ = platform::fullPath(name);
    file->setPath(sourcePath_);
    file->setFoundAs(name);
  }
  text_->setMainFile(file);
  StringSource prologue(given.prologue());
  TextScanner prologueScanner(prologue, given.characterCode());
  text_->loadPrologue(prologueScanner, file);
  TextScanner scanner(input, given.characterCode());
  text_->load(scanner, file);
  sourceLineCount_ = scanner.lineCount();
  messageManager().clearCurrentLine();
}

void Application::preprocess() {
  runPreprocessingPass(*text_, sourceLineCount_, passSettings_, filesRead_);
  endPass();
}

// Without a list file nothing refers back to the lines the pass is done
// with: they are written as the pass goes and their memory is reused.
void Application::macroProcess() {
  output_ = std::make_unique<AssemblerWriter>(options().outputFileName(), options().isSet(OptDebug),
                                              filesRead_, reproducible_);
  LineSink *finished =
      !passSettings_.keepHistory && output_->startEarly() ? output_.get() : nullptr;
  runMacroProcessingPass(*text_, passSettings_, finished);
  endPass();
}

// After a pass no line is current and the pass's symbols are gone. A pass
// that raised skips this, so that its message keeps the line it arose on.
void Application::endPass() {
  messageManager().clearCurrentLine();
  releaseSymbols();
}

// Now that every input is known: an output that would replace one of them
// ends the run before any output is written (the error and list files are
// dropped, so the message goes to standard error).
void Application::refuseInputsAsOutputs() {
  const Options &given = options();
  const FilesRead &inputs = filesRead_;
  MessageManager &manager = messageManager();
  if (manager.errorFileOpen() && inputs.contains(given.errorFileName())) {
    manager.abandonErrorFile();
    raiseFatal(MessageId::SameFileNameTwice, given.errorFileName());
  }
  if (listWriter_.enabled() && inputs.contains(given.listFileName())) {
    listWriter_.abandon();
    raiseFatal(MessageId::SameFileNameTwice, given.listFileName());
  }
  if (inputs.contains(given.outputFileName()))
    raiseFatal(MessageId::SameFileNameTwice, given.outputFileName());
}

void Application::writeOutput() {
  output_->write(*text_);
  output_.reset();
}

// The make rule of the processed source (see output/dependency_writer.h):
// the targets, then the source, its includes and the option files as found,
// each once. Made before any output is written, so that a name the rule
// cannot hold leaves no processed source that make would take as up to date.
void Application::makeDependencyRules() {
  if (dependencyFile_.empty())
    return;
  if (filesRead_.contains(dependencyFile_))
    raiseFatal(MessageId::SameFileNameTwice, dependencyFile_);
  const Options &given = options();
  std::vector<std::string> targets = given.dependencyTargets();
  if (targets.empty())
    targets.push_back(given.outputFileName());
  std::vector<std::string> prerequisites = filesRead_.sourceFiles();
  const std::vector<std::string> &optionFiles = filesRead_.optionFiles();
  prerequisites.insert(prerequisites.end(), optionFiles.begin(), optionFiles.end());
  // Standard input is not among the files: every prerequisite is an include
  // or an option file and gets its empty rule.
  dependencyRules_ = dependencyRules(targets, prerequisites, !given.sourceIsStandardInput());
}

// Written only after the processed source.
void Application::writeDependencies() {
  if (dependencyFile_.empty())
    return;
  writeDependencyFile(dependencyFile_, dependencyRules_, filesRead_);
  dependencyWritten_ = true;
}

// A dependency file is never left from an earlier run when this one did not
// write the processed source. Only a file with the shape of the rules this
// option writes is removed: a name given by mistake for some other file (an
// include the run never reached, say) leaves that file alone.
void Application::removeStaleDependencies() {
  const std::string &dependencyFile = dependencyFile_;
  if (dependencyFile.empty() || dependencyWritten_ || namesStandardOutput(dependencyFile) ||
      filesRead_.contains(dependencyFile))
    return;
  removeDependencyFile(dependencyFile);
}

// The list is written before the messages are printed, so that a list
// that could not be written completely is reported with them (and in the
// error file) like any other fatal message.
void Application::finish() {
  output_.reset(); // a processed source not completed leaves no file
  removeStaleDependencies();
  MessageManager &manager = messageManager();
  listWriter_.appendMessageText(manager.takeUnattachedText());
  if (listWriter_.enabled())
    writeList();
  checkStandardOutput();
  chooseStandardErrorForm();
  manager.printAll();
  manager.closeErrorFile();
  manager.finishStandardError();
}

// The form the options chose (see output/diagnostic_forms.def): the
// catalogue form shows the messages on standard error only when there is no
// error file; the gnu form and SARIF show them always.
void Application::chooseStandardErrorForm() {
  const DiagnosticForm &form = options().diagnosticsForm();
  messageManager().setStandardError(form.make(std::cerr, {.colour = colourDiagnostics()}),
                                    form.alongsideErrorFile);
}

// auto: standard error is a terminal and NO_COLOR is unset or empty.
bool Application::colourDiagnostics() {
  switch (options().diagnosticsColour()) {
  case ColourChoice::Always:
    return true;
  case ColourChoice::Never:
    return false;
  case ColourChoice::Auto:
    break;
  }
  const std::optional<std::string> noColour = platform::environmentVariable("NO_COLOR");
  return platform::standardErrorIsTerminal() && (!noColour || noColour->empty());
}

// A failure while writing the list is recorded without a position: it
// belongs to the list file, not to the line the run stopped on.
void Application::writeList() {
  messageManager().clearCurrentLine();
  runUnderHandlers([&] {
    listWriter_.write(*text_);
    return true;
  });
}

// Standard output is written through a buffer: its last bytes go out here,
// and a failure at any time (a full device, a closed pipe) is a fatal
// message like that of any other output.
const Message *Application::checkStandardOutput() {
  if (std::cout.flush())
    return nullptr;
  Message *failure = makeFatal(MessageId::CannotOpenOutputFile, "<stdout>");
  const int error = standardOutput_ != nullptr ? standardOutput_->firstError() : 0;
  if (error != 0)
    failure->setReason(platform::systemErrorText(error));
  messageManager().record(failure);
  return failure;
}

bool Application::failed() const { return messageManager().exitStatus() != ExitOk; }

Application &application() {
  if (!applicationInstance)
    applicationInstance = std::make_unique<Application>();
  return *applicationInstance;
}

// Registries first (tokens, lines and files, symbols, messages), then the
// single instances that may still point into them.
void exitCleanUp() {
  clearTokens();
  clearTextRegistries();
  releaseSymbols();
  clearMessages();
  applicationInstance.reset();
  destroyMessageManager();
  destroyOptions();
  destroyArchitecture();
}

// When an output goes to standard output, the banner goes to standard error:
// standard output then carries nothing but that output.
void printBanner() {
  std::ostream &out = options().writesStandardOutput() ? std::cerr : std::cout;
  out << kBannerTitle << "\n" << kBannerNotice << "\n\n" << std::flush;
}

bool runUnderHandlers(const std::function<bool()> &steps) {
  MessageManager &manager = messageManager();
  try {
    return steps();
  } catch (const RaisedMessage &raised) {
    const MessageKind kind = raised.message->kind();
    if (kind == MessageKind::Fatal || kind == MessageKind::Internal)
      manager.record(raised.message);
    else
      manager.record(makeInternalError(kModule, 1));
  } catch (const std::bad_alloc &) {
    manager.record(makeFatal(MessageId::OutOfMemory));
  }
  return true;
}

int32_t runEntryPoint(const std::vector<std::string> &args, const RunFunction &run) {
  platform::setProcessLocale();
  platform::ignoreFileSizeSignal();
  reserveBlock = new (std::nothrow) char[kReserveSize];
  const std::new_handler previous = std::set_new_handler(outOfMemory);
  int32_t status = ExitFatal;
  try {
    status = run(args);
  } catch (...) {
    std::cerr << "KOLMA-Fatal-401 : Unknown exception" << std::endl;
    status = ExitFatal;
  }
  exitCleanUp();
  releaseReserve();
  std::set_new_handler(previous);
  return status;
}

} // namespace kolma
