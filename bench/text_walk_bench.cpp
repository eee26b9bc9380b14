// Benchmark of the text store under the editing pattern of the passes: a
// TextReference walks a text from front to back, blanks every second line
// and replaces every tenth line by three lines, each edit next to the
// reader. The time must grow linearly with the number of lines: the program
// walks texts of N/4 and N lines and prints both times and their ratio
// (at most 5 for 4 times the lines).
//
// Usage: text_walk_bench [LINES] [RUNS]   (defaults 655360 and 3; the best
// of RUNS runs is taken for each size). Times are processor time of this
// process, so that other load on the machine disturbs them less.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/error.h"
#include "text/text.h"

namespace {

using namespace kolma;

std::string makeSource(int32_t lines) {
  std::string source;
  source.reserve(static_cast<size_t>(lines) * 24);
  for (int32_t i = 0; i < lines; ++i)
    source += "\tmov r" + std::to_string(i % 16) + ", " + std::to_string(i % 1000) + " ; c\n";
  return source;
}

struct WalkResult {
  double seconds;
  int32_t linesAfter;
};

WalkResult walk(int32_t lines) {
  const std::string source = makeSource(lines);
  SourceFile *file = SourceFile::create("walk.s", 0);
  Text text;
  StringSource input(source);
  TextScanner scanner(input, 0);
  text.load(scanner, file);
  const TokenVector replacement = scanTokens("\tnop\n\tnop\n\tnop\n", 0);

  const std::clock_t start = std::clock();
  TextReference reader(text);
  Position lineStart;
  for (int32_t original = 0; reader.currentLine() != nullptr; ++original) {
    reader.cursorPosition(lineStart);
    reader.skipLine();
    if (original % 10 == 0)
      text.replaceWithTokens(Range(lineStart, reader.cursor()), replacement, true);
    else if (original % 2 == 0)
      text.blankLine(lineStart.line);
  }
  const std::clock_t end = std::clock();
  WalkResult result{static_cast<double>(end - start) / CLOCKS_PER_SEC, text.lineCount()};
  clearTextRegistries();
  clearTokens();
  return result;
}

double best(int32_t lines, int runs, int32_t &linesAfter) {
  double seconds = 1e9;
  for (int run = 0; run < runs; ++run) {
    const WalkResult result = walk(lines);
    seconds = std::min(seconds, result.seconds);
    linesAfter = result.linesAfter;
  }
  return seconds;
}

} // namespace

int main(int argc, char **argv) {
  const int32_t lines = argc > 1 ? std::atoi(argv[1]) : 655360;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  if (lines < 4 || runs < 1) {
    std::fprintf(stderr, "usage: text_walk_bench [LINES] [RUNS]\n");
    return 1;
  }
  int32_t smallAfter = 0;
  int32_t largeAfter = 0;
  walk(lines / 4); // warm-up: the allocator's first growth is not measured
  const double small = best(lines / 4, runs, smallAfter);
  const double large = best(lines, runs, largeAfter);
  const double ratio = large / small;
  std::printf("walk %8d lines: %8.3f s cpu (%d lines after the edits)\n", lines / 4, small,
              smallAfter);
  std::printf("walk %8d lines: %8.3f s cpu (%d lines after the edits)\n", lines, large, largeAfter);
  std::printf("ratio for 4x the lines: %.2f (target: at most 5) %s\n", ratio,
              ratio <= 5.0 ? "met" : "NOT MET");
  return 0;
}
