// The macro processor's line loop: classifying and dispatching lines, the
// recovery from errors, nested levels, and the pass. The algorithm is
// described in macro_processor.h.
#include "macro/macro_processor.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace kolma {

namespace {

constexpr std::string_view kModule = "macro_processor";

// Shared by the loops of all nested levels, because it lives outside the processor objects. Loops
// raise it through openLoopIterations() and give their share back when they end.
int32_t loopIterations = 0;

// The code of a keyword that may start a directive line.
std::optional<LineCode> directiveCode(int32_t keyword) {
  switch (static_cast<MacroWord>(keyword)) {
  case MacroWord::Assign:
  case MacroWord::Define:
  case MacroWord::Else:
  case MacroWord::RestrictMacro:
  case MacroWord::If:
  case MacroWord::Macro:
  case MacroWord::Variable:
  case MacroWord::Repeat:
  case MacroWord::Set:
  case MacroWord::Trigger:
  case MacroWord::While:
  case MacroWord::Elseif:
  case MacroWord::Endm:
  case MacroWord::Endr:
  case MacroWord::Endres:
  case MacroWord::Endw:
  case MacroWord::Exit:
  case MacroWord::Endif:
    // The words listed here need values exactly 11 above their LineCode counterparts. Inserting or
    // moving an enumerator on one side only would send directives to the wrong handler.
    return static_cast<LineCode>(keyword - 11);
  default:
    return std::nullopt;
  }
}

// The codes that runBlock hands back to its caller instead of dispatching. End of input is among
// them, so an unclosed block returns too.
bool endsBlock(LineCode code) {
  switch (code) {
  case LineCode::Else:
  case LineCode::Elseif:
  case LineCode::Endm:
  case LineCode::Endr:
  case LineCode::Endres:
  case LineCode::Endw:
  case LineCode::Endif:
  case LineCode::EndOfInput:
  case LineCode::CloseParenLine:
  case LineCode::CloseBraceLine:
    return true;
  default:
    return false;
  }
}

} // namespace

int32_t &openLoopIterations() { return loopIterations; }

MacroProcessor::MacroProcessor(const PassSettings &settings, SymbolTable &symbols,
                               SymbolTable &activeMacros, const LevelState &state, PassWork &work,
                               bool nested)
    : Processor(settings, symbols, activeMacros),
      lineHead_(*this, settings, symbols, activeMacros, state), work_(work), nested_(nested) {}

MacroProcessor::~MacroProcessor() = default;

// The line head must read through the same reader as the base class: a replacement it makes moves
// the cursor from which this processor goes on.
void MacroProcessor::setInput(TextReference &stream, bool atLineStart) {
  Processor::setInput(stream, atLineStart);
  lineHead_.setReader(stream);
}

void MacroProcessor::skipLine() { input_->passLine(); }

// At the end of input there is no line, and the last one stays current. Code that only redirects
// messages calls Processor::startLine instead, since beginLine here would also shift the
// previous-line head that ?delayslot looks at.
void MacroProcessor::startLine(LineBuffer *line) {
  if (line == nullptr)
    return;
  Processor::startLine(line);
  lineHead_.beginLine(line);
}

void MacroProcessor::conditionError(Message *error) {
  if (nested_)
    raise(error);
  Processor::conditionError(error);
}

// ---------------------------------------------------------------- the line loop

bool MacroProcessor::runLevel() {
  try {
    for (;;) {
      // This block has no opener, so a closing code that comes back is a stray line: it is
      // reported and reading goes on. Only the end of input finishes the level normally.
      switch (runBlock()) {
      case LineCode::Else:
      case LineCode::Elseif:
        reportMessage(makeError(MessageId::ElseWithoutIf));
        break;
      case LineCode::Endm:
      case LineCode::Endr:
      case LineCode::Endw:
      case LineCode::CloseParenLine:
      case LineCode::CloseBraceLine:
        reportMessage(makeError(MessageId::SyntaxError));
        break;
      case LineCode::Endres:
        reportMessage(makeError(MessageId::EndresWithoutRestrict));
        break;
      case LineCode::Endif:
        reportMessage(makeError(MessageId::EndifWithoutIf));
        break;
      case LineCode::EndOfInput:
        return false;
      default:
        raiseInternal(kModule, 1);
      }
      // The stray line stays as written; what follows its keyword is read
      // as the next line.
    }
  } catch (const ExitLevel &) {
    // True means the level ended early. runIteration passes this on inverted, which stops the loop
    // that started the level.
    return true;
  }
}

// Returns the code of the line that ends the block, with its keyword already read. The handler for
// errors sits inside the loop, so at the top level an error costs one line and the enclosing block
// carries on.
LineCode MacroProcessor::runBlock() {
  // beginLine reads this count: 1 means that only the level's own block is open. The destructor
  // keeps it right when an exception passes through.
  struct OpenBlock {
    int32_t &count;
    explicit OpenBlock(int32_t &count) : count(++count) {}
    ~OpenBlock() { --count; }
  } open(openBlocks_);
  for (;;) {
    beginLine();
    try {
      const Token *first = nullptr;
      const LineCode code = classifyLine(first);
      if (!endsBlock(code)) {
        dispatchDirective(first, code);
        continue;
      }
      // While skipping, only the lines that can switch or close the ?if, and the end of input, get
      // out. Another closing line, such as a skipped ?endr, is blanked without an error.
      if (!skipping_ || code == LineCode::Else || code == LineCode::Elseif ||
          code == LineCode::Endif || code == LineCode::EndOfInput)
        return code;
      skipLine();
      blankCurrentLine();
    } catch (const RaisedMessage &raised) {
      if (!abandonsLine(raised))
        throw;
      // On a nested level this throws ExitLevel, which leaves from inside the handler and unwinds
      // through the enclosing blocks to runLevel.
      abandonLevelLine(raised.message);
    }
  }
}

void MacroProcessor::beginLine() {
  // Must come before mark_ is taken, because removing lines from the front shifts the line
  // indexes. Inside an inner block nothing is handed over, as the open construct may still need
  // its earlier lines.
  if (finished_ != nullptr && openBlocks_ == 1)
    handOverFinishedLines();
  startLine(input_->currentLine());
  input_->cursorPosition(mark_);
  atLineStart_ = true;
}

// The lines before the reader's line are final: no construct is open. They
// go in batches, so that moving the text's gap costs little.
void MacroProcessor::handOverFinishedLines() {
  constexpr int32_t kBatchLines = 256;
  const Position &cursor = input_->cursor();
  if (!cursor.isValid() || cursor.line < kBatchLines || input_->currentLine() == nullptr)
    return;
  input_->text().handOverFront(cursor.line, *finished_);
}

LineCode MacroProcessor::classifyLine(const Token *&first, bool strict) {
  first = nextNonBlank();
  if (first == nullptr)
    return LineCode::EndOfInput;
  if (!atLineStart_)
    return LineCode::Plain;
  if (first->is(TokenKind::Identifier))
    return LineCode::IdentifierAtHead;
  if (first->is(TokenKind::At))
    return LineCode::AtSign;
  if (first->is(TokenKind::RightParen) || first->is(TokenKind::RightBrace)) {
    // A bracket closes a body only if nothing but blanks follows it. For ") x" the reader goes
    // back to just after the bracket, so that the caller can unget `first` as the last token read.
    Position afterFirst;
    input_->cursorPosition(afterFirst);
    const Token *look = nextNonBlank();
    if (look == nullptr)
      return LineCode::EndOfInput;
    if (look->is(TokenKind::Newline)) {
      unget(look); // every handler reads the line end itself
      return first->is(TokenKind::RightParen) ? LineCode::CloseParenLine : LineCode::CloseBraceLine;
    }
    rewindTo(afterFirst);
    return LineCode::Plain;
  }
  if (first != state().trigger)
    return LineCode::Plain;
  // Blanks may precede the trigger, so its place is not mark_. The line head needs it as the left
  // end of the range it replaces.
  input_->previousPosition(directivePosition_);
  lineHead_.setTriggerPosition(directivePosition_);
  Position afterTrigger;
  input_->cursorPosition(afterTrigger);
  const Token *name = nextNonBlank();
  if (name == nullptr || !name->is(TokenKind::Identifier)) {
    // Lines that are merely passed over are not judged: the copies of a loop body are classified
    // again, strictly, when an iteration runs them.
    if (!strict) {
      rewindTo(afterTrigger);
      return LineCode::Plain;
    }
    if (name != nullptr && name->is(TokenKind::Newline))
      unget(name);
    raiseError(MessageId::NoIdentifierAfterTrigger);
  }
  // From here on the caller gets the name, not the trigger. A reserved word that is no directive,
  // a built-in function, ends as NameAtHead like a user's name; an unknown name is reported only
  // when the reference is handled.
  first = name;
  const Symbol *word = symbols().lookup(name, false);
  if (word != nullptr && word->is(SymbolKind::Reserved))
    if (const std::optional<LineCode> code = directiveCode(word->reservedId()))
      return *code;
  return LineCode::NameAtHead;
}

void MacroProcessor::dispatchDirective(const Token *first, LineCode code) {
  if (code == LineCode::If) {
    // Counted and recognised even while skipping, so that nested ?if and
    // ?endif lines stay matched.
    NestingGuard level(nestingDepth());
    return ifConstruct();
  }
  if (skipping_) {
    // On an empty line `first` is the line end itself. Without putting it back, skipLine would run
    // on through the next line.
    unget(first);
    skipLine();
    return blankCurrentLine();
  }
  switch (code) {
  case LineCode::Plain:
    unget(first);
    return lineHead_.processLine();
  case LineCode::NameAtHead:
    return lineHead_.processNameAtHead(first);
  case LineCode::IdentifierAtHead:
    return callAtLineHead(first);
  default:
    break;
  }
  // The level stays open while the directive runs, and nested levels start from a copy of the
  // state. A ?repeat met at depth 0 thus runs its body at depth 1, and a ?repeat in that body runs
  // its own at depth 2.
  NestingGuard level(nestingDepth());
  switch (code) {
  case LineCode::Assign:
    return assignDirective();
  case LineCode::Define:
    return defineDirective();
  case LineCode::RestrictMacro:
    return restrictDirective();
  case LineCode::Macro:
    return macroDirective();
  case LineCode::Variable:
    return variableDirective();
  case LineCode::Repeat:
    return repeatDirective();
  case LineCode::Set:
    return setDirective();
  case LineCode::Trigger:
    return triggerDirective();
  case LineCode::While:
    return whileDirective();
  case LineCode::Exit:
    return exitDirective();
  case LineCode::AtSign:
    return atDefinition();
  default:
    raiseInternal(kModule, 2);
  }
}

// ---------------------------------------------------------------- recovery and helpers

// The one recovery helper. The line that failed stays as it is; on a nested
// level the lines after it are dropped and the level ends.
void MacroProcessor::abandonLevelLine(Message *error) {
  // Reported first, while the failed line is still the current one.
  reportMessage(error);
  skipRestOfLine();
  atLineStart_ = true;
  if (!nested_)
    return;
  Position cursor;
  input_->cursorPosition(cursor);
  if (cursor.valid && cursor.line < input_->text().lineCount())
    input_->text().truncateAt(cursor);
  throw ExitLevel{};
}

void MacroProcessor::skipRestOfLine() {
  Position cursor;
  input_->cursorPosition(cursor);
  // At the start of a later line the line end has been read already.
  if (cursor.column == 0 && cursor.line > mark_.line)
    return;
  skipLine();
}

// An empty line was used up by classification, since its line end is `first`.
void MacroProcessor::skipClassifiedLine(const Token *first) {
  if (first != nullptr && first->is(TokenKind::Newline))
    return;
  skipLine();
}

LineCode MacroProcessor::classifySkippedLine(LineBuffer *header, Position &lineStart,
                                             const Token *&first) {
  input_->cursorPosition(lineStart);
  Processor::startLine(input_->currentLine());
  first = nullptr;
  const LineCode code = classifyLine(first, false);
  if (code == LineCode::EndOfInput) {
    // The construct was never closed, so the error is put on its opening line rather than on the
    // last line read.
    Processor::startLine(header);
    raiseError(MessageId::SyntaxError);
  }
  return code;
}

// Goes back token by token; a position at or after the cursor changes nothing.
void MacroProcessor::rewindTo(const Position &position) {
  Position cursor;
  input_->cursorPosition(cursor);
  while (position < cursor) {
    const Position before = cursor;
    input_->unget(newlineToken()); // the reader steps back over any token
    input_->cursorPosition(cursor);
    // A reader that can step back no further would keep this loop running forever.
    if (cursor == before)
      raiseInternal(kModule, 3);
  }
}

// For callers that need a token: the result is never null, but it may be a line end.
const Token *MacroProcessor::requireNonBlank() {
  const Token *token = nextNonBlank();
  if (token == nullptr)
    raiseError(MessageId::SyntaxError);
  return token;
}

TokenVector MacroProcessor::collectGroup() {
  TokenVector tokens;
  collectGroup(tokens);
  return tokens;
}

void MacroProcessor::collectGroup(TokenVector &tokens) {
  tokens.reserve(tokens.size() + 16); // conditions and operands are short: one allocation
  collectUntilClose(tokens);
}

void MacroProcessor::unexpected(const Token *token) {
  // The line end goes back so that the recovery stops on this line.
  if (token != nullptr && token->is(TokenKind::Newline))
    unget(token);
  raiseError(MessageId::SyntaxError);
}

// Messages now name the continuation line, while mark_ stays on the directive's first line so that
// listing and blanking cover the whole header.
void MacroProcessor::continueHeader() { Processor::startLine(input_->currentLine()); }

void MacroProcessor::listDirectiveLines() {
  if (state().noListing || currentLine_ == nullptr || !settings().keepHistory)
    return;
  Position cursor;
  input_->cursorPosition(cursor);
  const int32_t last = std::max(cursor.column == 0 ? cursor.line - 1 : cursor.line, mark_.line);
  for (int32_t index = mark_.line; index <= last; ++index)
    if (LineBuffer *line = input_->text().lineAt(index))
      line->file()->appendListing(line);
}

void MacroProcessor::blankDirectiveLines() {
  Position cursor;
  input_->cursorPosition(cursor);
  const int32_t last = std::max(cursor.column == 0 ? cursor.line - 1 : cursor.line, mark_.line);
  for (int32_t index = mark_.line; index <= last; ++index)
    input_->text().blankLine(index);
}

bool MacroProcessor::runNestedLevel(const std::vector<LineBuffer *> &lines, const LevelState &state,
                                    std::vector<LineBuffer *> &result, const Expansion &expansion) {
  MessageLine *callerLine = messageManager().currentLine();
  Text text;
  text.setKeepHistory(settings().keepHistory);
  text.appendLines(lines);
  bool endedEarly = false;
  std::exception_ptr fatal;
  {
    TextReference reader(text);
    MacroProcessor level(settings(), symbols(), activeMacros(), state, work_, true);
    const std::optional<LevelFrame> frame =
        expansion.loopLines != nullptr
            ? std::optional<LevelFrame>(std::in_place, frame_, expansion.name, *expansion.loopLines,
                                        lines, level.currentLine_)
            : std::optional<LevelFrame>(std::in_place, frame_, expansion.name, expansion.bodyStart,
                                        lines, level.currentLine_);
    level.frame_ = &*frame;
    level.setInput(reader, true);
    try {
      endedEarly = level.runLevel();
    } catch (const RaisedMessage &raised) {
      if (!settings().keepHistory || abandonsLine(raised))
        throw;
      fatal = std::current_exception();
    }
  }
  text.appendTo(result);
  // A fatal message ends the run, but the lines made so far go up like
  // those of a level that ended, so that the list file shows them with the
  // messages recorded on them; the fatal message keeps its own line.
  if (fatal)
    std::rethrow_exception(fatal);
  messageManager().setCurrentLine(callerLine);
  return endedEarly;
}

void MacroProcessor::replaceAfterFatal(const Range &range, std::vector<LineBuffer *> lines,
                                       const LineBuffer &model, bool keepComment) {
  if (!settings().keepHistory)
    return;
  MessageLine *fatalLine = messageManager().currentLine();
  replaceByLines(range, std::move(lines), model, keepComment);
  messageManager().setCurrentLine(fatalLine);
}

void MacroProcessor::countProducedLines(size_t count, LineBuffer *maker) {
  work_.producedLines += static_cast<int64_t>(count);
  if (work_.producedLines <= settings().producedLineLimit)
    return;
  if (maker != nullptr)
    Processor::startLine(maker);
  raiseFatal(MessageId::TooManyProducedLines);
}

void MacroProcessor::replaceByLines(const Range &range, std::vector<LineBuffer *> lines,
                                    const LineBuffer &model, bool keepComment) {
  // A ?repeat(0) leaves no lines, for example; the construct then shrinks to one empty line that
  // carries the number of its end line.
  if (lines.empty()) {
    LineBuffer *empty = LineBuffer::create(model.file(), model.depth() + 1, model.lineNumber());
    empty->setSourceLength(model.sourceLength());
    const Token *const lineEnd[] = {newlineToken()};
    empty->setTokens(lineEnd);
    lines.push_back(empty);
  }
  input_->text().replace(range, std::move(lines), keepComment);
}

void MacroProcessor::checkEndOfInput() const {
  // Levels, active macros and loop iterations are given back by their owners' destructors, so a
  // remainder here is an internal error and not a mistake in the source text.
  if (state().nestingDepth != 0 || !activeMacros().empty() || loopIterations != 0 ||
      !input_->cursor().isValid())
    raiseInternal(kModule, 4);
}

// ---------------------------------------------------------------- the pass

void runMacroProcessingPass(Text &text, const PassSettings &settings, LineSink *finished) {
  {
    MacroProcessSymbolTable symbols;
    MacroProcessSymbolTable activeMacros;
    symbols.addMacroProcessorReservedWords();
    symbols.markBase();
    loopIterations = 0;
    setExpansionNumber(0);
    PassWork work;
    LevelState state;
    state.trigger = questionToken();
    state.restricted = settings.restrictedMacros;
    text.setKeepHistory(settings.keepHistory);
    TextReference reader(text);
    MacroProcessor top(settings, symbols, activeMacros, state, work, false);
    top.setInput(reader, true);
    if (!settings.keepHistory)
      top.handFinishedLinesTo(finished);
    top.runLevel();
    top.checkEndOfInput();
  }
  // Only after a complete pass: a fatal message keeps its line.
  messageManager().clearCurrentLine();
  releaseSymbols();
}

} // namespace kolma
