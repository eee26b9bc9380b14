// Micro-benchmarks of the per-line and per-token work, on Google Benchmark:
// the scanner, token interning, symbol lookup, the text reader and the text
// walk under the editing pattern of the passes. Sizes double; the ones whose
// cost must grow linearly with the input report a complexity fit (expect
// "O(N)"). Run with --benchmark_repetitions=N for medians.
//
//   build-release/bench/micro_bench --benchmark_repetitions=5
//   (add --benchmark_report_aggregates_only=true for medians only)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "text/text.h"
#include "text/token.h"
#include "text/token_stream.h"

namespace {

using namespace kolma;

// A source of `lines` assembly lines: an instruction, registers, a number
// and a comment on each, 32 bytes a line.
std::string makeSource(int64_t lines) {
  std::string source;
  source.reserve(static_cast<size_t>(lines) * 32);
  for (int64_t i = 0; i < lines; ++i) {
    source += "\tmov r";
    source += std::to_string(i % 16);
    source += ", ";
    source += std::to_string(i % 1000);
    source += " ; c\n";
  }
  return source;
}

// Names as a source would use them: `count` distinct identifiers.
std::vector<std::string> makeNames(int64_t count) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i)
    names.push_back("label_" + std::to_string(i * 7919 % 1000003));
  return names;
}

// Every token of a source, through the scanner alone.
void scanner(benchmark::State &state) {
  const std::string source = makeSource(state.range(0));
  int64_t tokens = 0;
  for (auto _ : state) {
    StringSource input(source);
    TextScanner scanner(input, 0);
    while (const Token *token = scanner.scan()) {
      benchmark::DoNotOptimize(token);
      ++tokens;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(source.size()));
  state.counters["tokens"] =
      benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  state.SetComplexityN(state.range(0));
  clearTokens();
}
BENCHMARK(scanner)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();

// Interning texts that are mostly seen already (the common case: the same
// mnemonics, registers and labels over and over), then new ones.
void internSeen(benchmark::State &state) {
  const std::vector<std::string> names = makeNames(state.range(0));
  for (const std::string &name : names)
    intern(name, TokenKind::Identifier);
  for (auto _ : state)
    for (const std::string &name : names)
      benchmark::DoNotOptimize(intern(name, TokenKind::Identifier));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
  clearTokens();
}
BENCHMARK(internSeen)->RangeMultiplier(8)->Range(1 << 6, 1 << 18)->Complexity();

void internNew(benchmark::State &state) {
  const std::vector<std::string> names = makeNames(state.range(0));
  for (auto _ : state) {
    for (const std::string &name : names)
      benchmark::DoNotOptimize(intern(name, TokenKind::Identifier));
    state.PauseTiming();
    clearTokens();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(internNew)->RangeMultiplier(8)->Range(1 << 6, 1 << 18)->Complexity();

// Looking up name tokens in a table of `range(0)` variables: half of the
// lookups find a symbol, half miss (an ordinary word of a line).
void symbolLookup(benchmark::State &state) {
  const std::vector<std::string> names = makeNames(2 * state.range(0));
  SymbolTable table;
  std::vector<const Token *> tokens;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i % 2 == 0)
      table.add(makeVariable(names[i], static_cast<int64_t>(i)));
    tokens.push_back(intern(names[i], TokenKind::Identifier));
  }
  for (auto _ : state)
    for (const Token *token : tokens)
      benchmark::DoNotOptimize(table.lookup(token, false));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * tokens.size()));
  state.SetComplexityN(state.range(0));
  releaseSymbols();
  clearTokens();
}
BENCHMARK(symbolLookup)->RangeMultiplier(8)->Range(1 << 6, 1 << 15)->Complexity();

// The text reader: a source cut into lines and loaded into a text, then read
// token by token from front to back.
void textLoadAndRead(benchmark::State &state) {
  const std::string source = makeSource(state.range(0));
  SourceFile *file = SourceFile::create("read.s", 0);
  for (auto _ : state) {
    Text text;
    StringSource input(source);
    TextScanner scanner(input, 0);
    text.load(scanner, file);
    TextReference reader(text);
    while (const Token *token = reader.next())
      benchmark::DoNotOptimize(token);
    state.PauseTiming();
    clearTextRegistries();
    file = SourceFile::create("read.s", 0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(source.size()));
  state.SetComplexityN(state.range(0));
  clearTextRegistries();
  clearTokens();
}
BENCHMARK(textLoadAndRead)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The text store under the editing pattern of the passes: a reader walks the
// text from front to back, blanks every second line and replaces every
// tenth line by three lines, each edit next to the reader. Linear growth.
void textWalk(benchmark::State &state) {
  const std::string source = makeSource(state.range(0));
  const TokenVector replacement = scanTokens("\tnop\n\tnop\n\tnop\n", 0);
  for (auto _ : state) {
    state.PauseTiming();
    SourceFile *file = SourceFile::create("walk.s", 0);
    Text text;
    StringSource input(source);
    TextScanner scanner(input, 0);
    text.load(scanner, file);
    state.ResumeTiming();
    TextReference reader(text);
    Position lineStart;
    for (int64_t original = 0; reader.currentLine() != nullptr; ++original) {
      reader.cursorPosition(lineStart);
      reader.skipLine();
      if (original % 10 == 0)
        text.replaceWithTokens(Range(lineStart, reader.cursor()), replacement, true);
      else if (original % 2 == 0)
        text.blankLine(lineStart.line);
    }
    benchmark::DoNotOptimize(text.lineCount());
    state.PauseTiming();
    clearTextRegistries();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  clearTokens();
}
BENCHMARK(textWalk)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
