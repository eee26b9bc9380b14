// The loops of the macro processor:
//
//     ?repeat(count)       count evaluated once, 0 to 65535
//     ...
//     ?endr
//     ?while(condition)    condition evaluated before each iteration
//     ...
//     ?endw
//
// Each iteration runs a nested level over copies of the body lines, numbered
// like the end line; iterations see the symbols the earlier ones set. The
// lines from the loop line through the end line are replaced by the lines
// all iterations left (one empty line when there are none). An iteration
// ended by ?exit or by an error ends the loop. At most 65,535 iterations of
// all running loops may be open at once (Fatal 043), which also stops a
// ?while whose condition never changes; the iterations of the whole pass
// and the lines they copy are bounded as well (Fatal 044 and 045).
#include "macro/macro_processor.h"

#include <string>

namespace kolma {

struct MacroProcessor::Loop {
  int32_t headerIndex = 0;
  LineBuffer *header = nullptr;
  LineBuffer *end = nullptr;
  // The reader's position after the end line.
  Position after;
  std::vector<LineBuffer *> body;
  // The copies of the body one iteration runs over (kept for the next).
  std::vector<LineBuffer *> copies;
  std::vector<LineBuffer *> output;
  // The iterations this loop added to the run-wide count.
  int32_t iterations = 0;
  // "?repeat" or "?while", for the notes of messages raised inside.
  std::string_view keyword;
};

void MacroProcessor::repeatDirective() {
  const TokenVector count = readLoopHeader();
  Loop loop = skipLoopBody(LineCode::Repeat);
  loop.keyword = "?repeat";
  runLoop(loop, [&] {
    const int64_t value = evaluate(count);
    if (value < 0 || value > kMaxRepeatCount)
      raiseError(MessageId::RepeatValueOutOfRange, textOfTokens(count));
    for (int64_t iteration = 0; iteration < value; ++iteration) {
      countIteration(loop);
      if (!runIteration(loop))
        return;
    }
  });
}

void MacroProcessor::whileDirective() {
  const TokenVector condition = readLoopHeader();
  Loop loop = skipLoopBody(LineCode::While);
  loop.keyword = "?while";
  runLoop(loop, [&] {
    for (;;) {
      countIteration(loop);
      if (evaluate(condition) == 0 || !runIteration(loop))
        return;
    }
  });
}

// "(tokens)" and the line end; the tokens are returned unevaluated.
TokenVector MacroProcessor::readLoopHeader() {
  expectNonBlank(TokenKind::LeftParen);
  TokenVector tokens = collectGroup();
  expectLineEnd();
  return tokens;
}

// Reads up to the matching end line (a nested loop of the same kind has its
// own) and copies the body lines.
MacroProcessor::Loop MacroProcessor::skipLoopBody(LineCode open) {
  const LineCode close = open == LineCode::Repeat ? LineCode::Endr : LineCode::Endw;
  Loop loop;
  loop.headerIndex = mark_.line;
  loop.header = currentLine_;
  int32_t endIndex = 0;
  for (int32_t depth = 0;;) {
    Position lineStart;
    const Token *first = nullptr;
    const LineCode code = classifySkippedLine(loop.header, lineStart, first);
    if (code == close && depth == 0) {
      endIndex = lineStart.line;
      loop.end = input_->currentLine();
      expectLineEnd();
      break;
    }
    if (code == open)
      ++depth;
    else if (code == close)
      --depth;
    skipClassifiedLine(first);
  }
  input_->cursorPosition(loop.after);
  input_->text().copyLines(loop.headerIndex + 1, endIndex, loop.body);
  // Errors of the loop and Fatal 043 belong to the loop line.
  Processor::startLine(loop.header);
  return loop;
}

// Runs the iterations; an error of the count or the condition is reported
// and leaves the loop's lines as they are.
template <typename Run> void MacroProcessor::runLoop(Loop &loop, Run &&run) {
  // However the loop ends, its iterations are no longer open.
  struct Close {
    const Loop &loop;
    ~Close() { openLoopIterations() -= loop.iterations; }
  } close{loop};
  const Range construct(Position(loop.headerIndex, 0), loop.after);
  try {
    run();
  } catch (const RaisedMessage &raised) {
    if (!abandonsLine(raised)) {
      replaceAfterFatal(construct, std::move(loop.output), *loop.end, false);
      throw;
    }
    Processor::startLine(loop.header);
    return reportMessage(raised.message);
  }
  replaceByLines(construct, std::move(loop.output), *loop.end, false);
}

void MacroProcessor::countIteration(Loop &loop) {
  if (openLoopIterations() >= kMaxOpenIterations) {
    Processor::startLine(loop.header);
    raiseFatal(MessageId::TooManyExpansions);
  }
  if (work_.iterations >= settings().iterationLimit) {
    Processor::startLine(loop.header);
    raiseFatal(MessageId::TooManyIterations);
  }
  ++work_.iterations;
  ++openLoopIterations();
  ++loop.iterations;
}

// One iteration; false when it was ended early.
bool MacroProcessor::runIteration(Loop &loop) {
  std::vector<LineBuffer *> &copies = loop.copies;
  copies.clear();
  copies.reserve(loop.body.size());
  const int32_t number = loop.end->lineNumber();
  const int32_t length = loop.end->sourceLength();
  countProducedLines(loop.body.size(), loop.header);
  for (const LineBuffer *line : loop.body)
    copies.push_back(line->clone(number, length));
  return !runNestedLevel(copies, state(), loop.output, {loop.keyword, {}, &loop.body});
}

} // namespace kolma
