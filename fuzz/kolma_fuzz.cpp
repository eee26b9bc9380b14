// libFuzzer entry over one whole kolma run: the input becomes a source file
// that goes through the option parsing, the reading scanner, the '#' pass,
// the '?' pass and the writer, exactly as the program runs it.
//
// The first input byte picks one of a few option sets (plain, SJIS, no '#'
// pass, debug output, UTF-8, other CPUs, a restricted '?' pass, variables
// from the command line, the list file with full or simple history, paged
// and wrapped); the remaining bytes are the source.
// Each input is a complete run through runEntryPoint, whose exit clean-up
// releases every process-wide registry, so no input sees another's symbols,
// lines or messages. Banners and messages go to a discarding buffer: only
// crashes, sanitizer reports, hangs and exceptions that escape the run count.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/kolma.h"

namespace {

// The option words placed between "-$" and the file names. The first six
// are picked by the seeds' first characters '0' to '5' (byte % 16); the
// others start the '?' pass restricted, on the other RISC CPU, with
// variables given on the command line, with hexadecimal numbers, and with
// the list file (named into the work folder). The sets with the list file
// also write the error file and the dependency file, so that every output
// goes through its temporary file and the comparisons between outputs.
const std::vector<std::vector<std::string>> kOptionSets = {
    {},
    {"-J"},
    {"--disable-preprocess"},
    {"-g"},
    {"--enable-multibyte=utf8"},
    {"-T", "460"},
    {"--disable-macro-expand"},
    {"-T", "6S"},
    {"-sN=3", "--symbol=M"},
    {"--base-number=16", "--disable-preprocess"},
    {"-g", "--disable-preprocess", "-T", "350"},
    {"--disable-macro-expand", "--disable-preprocess"},
    {"-l"},
    {"-l", "-ms"},
    {"-l", "-mp", "12", "-mw", "40"},
    {"-l", "-ms", "-g", "-T", "460"},
};

// A stream buffer that accepts and drops everything.
class DiscardBuffer : public std::streambuf {
protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char *, std::streamsize count) override { return count; }
};

// One private folder per fuzzing process, removed at exit.
class WorkFolder {
public:
  WorkFolder() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kolma_fuzz.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("kolma_fuzz: mkdtemp");
      std::abort();
    }
    path_ = pattern;
    source_ = path_ + "/input.mac";
    output_ = path_ + "/input.asm";
    list_ = path_ + "/input.med";
    errors_ = path_ + "/input.err";
    dependencies_ = path_ + "/input.d";
  }
  ~WorkFolder() {
    std::remove(source_.c_str());
    std::remove(output_.c_str());
    std::remove(list_.c_str());
    std::remove(errors_.c_str());
    std::remove(dependencies_.c_str());
    ::rmdir(path_.c_str());
  }
  WorkFolder(const WorkFolder &) = delete;
  WorkFolder &operator=(const WorkFolder &) = delete;

  const std::string &source() const { return source_; }
  const std::string &output() const { return output_; }
  const std::string &list() const { return list_; }
  const std::string &errors() const { return errors_; }
  const std::string &dependencies() const { return dependencies_; }

private:
  std::string path_;
  std::string source_;
  std::string output_;
  std::string list_;
  std::string errors_;
  std::string dependencies_;
};

// Points a standard stream at the discarding buffer for one run.
class Silence {
public:
  Silence(std::ostream &stream, std::streambuf *sink) : stream_(stream) {
    saved_ = stream_.rdbuf(sink);
  }
  ~Silence() { stream_.rdbuf(saved_); }
  Silence(const Silence &) = delete;
  Silence &operator=(const Silence &) = delete;

private:
  std::ostream &stream_;
  std::streambuf *saved_;
};

void writeSource(const std::string &name, const uint8_t *data, size_t size) {
  std::ofstream file(name, std::ios::out | std::ios::trunc | std::ios::binary);
  file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  if (!file) {
    std::perror("kolma_fuzz: writing the source");
    std::abort();
  }
}

// The run itself. runEntryPoint turns an escaping exception into Fatal 401;
// here it is a fault, so it is reported and the process aborts.
int32_t runApplication(const std::vector<std::string> &words) {
  try {
    return kolma::application().run(words);
  } catch (const std::exception &escaped) {
    std::fprintf(stderr, "kolma_fuzz: exception escaped the run: %s\n", escaped.what());
  } catch (...) {
    std::fprintf(stderr, "kolma_fuzz: unknown exception escaped the run\n");
  }
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static WorkFolder folder;
  static DiscardBuffer discard;
  if (size == 0)
    return 0;
  const std::vector<std::string> &chosen = kOptionSets[data[0] % kOptionSets.size()];
  writeSource(folder.source(), data + 1, size - 1);

  // Bounds on the work of a run far below the defaults, so that an input
  // that loops or calls without end ends in a fatal message in a moment
  // instead of running for seconds to the defaults under the sanitizers.
  std::vector<std::string> words = {"kolma", "-$", "--limit-iterations=100000",
                                    "--limit-lines=200000"};
  words.insert(words.end(), chosen.begin(), chosen.end());
  if (!chosen.empty() && chosen.front() == "-l")
    words.insert(words.end(), {"-mf", folder.list(), "-e", folder.errors(),
                               "--dependencies=" + folder.dependencies()});
  words.insert(words.end(), {"-o", folder.output(), folder.source()});

  const int32_t status = [&] {
    Silence out(std::cout, &discard);
    Silence err(std::cerr, &discard);
    return kolma::runEntryPoint(words, runApplication);
  }();
  // Bad input ends in messages with status 2 or 3; status 4 is an internal
  // error, which no input should reach.
  if (status != kolma::ExitOk && status != kolma::ExitError && status != kolma::ExitFatal) {
    std::fprintf(stderr, "kolma_fuzz: run ended with status %d\n", static_cast<int>(status));
    std::abort();
  }
  return 0;
}
