// The '#' preprocessor's line loop and its directives other than #include
// (include_search.cpp) and the expansion of calls (preprocess_expander.cpp).
// The algorithm is described in preprocessor.h.
#include "preprocess/preprocessor.h"

#include <string>
#include <unordered_set>

#include "arch/architecture.h"
#include "base/reproducible.h"
#include "expr/evaluator.h"
#include "pass/expansion_frame.h"
#include "preprocess/include_search.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"

namespace kolma {

namespace {

constexpr std::string_view kModule = "preprocessor";

// Runs `read`; a syntax error (Error 240) raised by it is raised as the
// directive's own error instead. Other messages pass unchanged.
template <typename Read> auto translatingSyntaxError(MessageId directiveError, Read &&read) {
  try {
    return read();
  } catch (const RaisedMessage &raised) {
    // Compared by message number, so only Error 240 is replaced; the bare throw below passes the
    // original exception on unchanged.
    if (raised.message->index() == static_cast<int32_t>(MessageId::SyntaxError))
      raiseError(directiveError);
    throw;
  }
}

PreprocessorWord wordOf(const Symbol *reserved) {
  return static_cast<PreprocessorWord>(reserved->reservedId());
}

// Accepts null, which processLines() returns at the end of the input; a construct still open there
// thus fails the test for #endif and ends in EndifExpected.
bool isWord(const Symbol *reserved, PreprocessorWord word) {
  return reserved != nullptr && wordOf(reserved) == word;
}

// The C dialect's predefined macros: __LINE__ and __FILE__ follow the line
// being processed; __DATE__ and __TIME__ hold the time of the run (the time
// of SOURCE_DATE_EPOCH when it is set), taken once, as "Mmm dd yyyy" and
// "hh:mm:ss".
void addCDialectSymbols(SymbolTable &symbols, const ReproducibleOutput &names) {
  symbols.add(makeSourcePosition("__LINE__", SourcePositionSymbol::Part::Line, names));
  symbols.add(makeSourcePosition("__FILE__", SourcePositionSymbol::Part::File, names));
  const std::string now = names.outputDateText(); // "Mon Dec  1 02:20:00 2008"
  const auto quoted = [](const std::string &text) {
    return TokenVector{intern("\"" + text + "\"", TokenKind::String)};
  };
  if (now.size() >= 24) {
    symbols.add(makePredefined("__DATE__", quoted(now.substr(4, 7) + now.substr(20))));
    symbols.add(makePredefined("__TIME__", quoted(now.substr(11, 8))));
  }
}

} // namespace

Preprocessor::~Preprocessor() = default;

PreprocessCounters &Preprocessor::passCounters() const {
  if (counters_ == nullptr)
    raiseInternal(kModule, 2);
  return *counters_;
}

// ---------------------------------------------------------------- line loop

void Preprocessor::processAll() {
  if (Symbol *stray = processLines())
    raiseFatal(MessageId::UnexpectedDirective, "#" + stray->getName());
}

Symbol *Preprocessor::processLines() {
  startLine(input_->currentLine());
  const Token *first = next();
  while (first != nullptr) {
    if (currentLine_ != nullptr)
      checkLineLength(static_cast<uint64_t>(currentLine_->length()));
    const Recognition line = recogniseDirective(first);
    if (line.kind == LineKind::EndOfInput)
      return nullptr;
    if (line.kind == LineKind::GroupEnd)
      return line.word;
    handleLine(line);
    startLine(input_->currentLine());
    first = next();
  }
  return nullptr;
}

Preprocessor::Recognition Preprocessor::recogniseDirective(const Token *first) {
  if (!atLineStart_)
    return {LineKind::Ordinary, first, nullptr};
  unget(first);
  input_->cursorPosition(mark_);
  first = nextNonBlank();
  if (first == nullptr)
    return {LineKind::EndOfInput, nullptr, nullptr};
  if (!first->is(TokenKind::Hash))
    return {LineKind::Ordinary, first, nullptr};
  const Token *name = nextNonBlank();
  if (name == nullptr)
    return {LineKind::EndOfInput, nullptr, nullptr};
  if (!name->is(TokenKind::Identifier))
    return {LineKind::Ordinary, name, nullptr};
  // Only the main table decides: a directive name is never a macro.
  Symbol *word = symbols().lookup(name->text(), false);
  if (word == nullptr || !word->is(SymbolKind::Reserved)) {
    const LineKind kind = settings().cppDialect ? dialectDirective(name) : LineKind::Ordinary;
    return {kind, name, nullptr};
  }
  switch (wordOf(word)) {
  case PreprocessorWord::Else:
  case PreprocessorWord::Elif:
  case PreprocessorWord::Endif:
    return {LineKind::GroupEnd, nullptr, word};
  default:
    return {LineKind::Directive, nullptr, word};
  }
}

Preprocessor::LineKind Preprocessor::dialectDirective(const Token *name) const {
  const std::string &text = name->text();
  if (text == "include_next")
    return LineKind::IncludeNext;
  if (text == "warning")
    return LineKind::Warning;
  if (text == "pragma")
    return LineKind::Pragma;
  return LineKind::Ordinary;
}

void Preprocessor::handleLine(const Recognition &line) {
  try {
    switch (line.kind) {
    case LineKind::Directive:
      return dispatchDirective(wordOf(line.word));
    case LineKind::IncludeNext:
      return includeDirective(true);
    case LineKind::Warning:
      return warningDirective();
    case LineKind::Pragma:
      return pragmaDirective();
    default:
      return processPlainLine(line.first);
    }
  } catch (const RaisedMessage &raised) {
    if (!abandonsLine(raised))
      throw;
    abandonLine(raised.message);
  }
}

void Preprocessor::dispatchDirective(PreprocessorWord word) {
  switch (word) {
  case PreprocessorWord::Define:
    return defineDirective();
  case PreprocessorWord::If:
  case PreprocessorWord::Ifdef:
  case PreprocessorWord::Ifndef:
    return conditionalConstruct(word);
  case PreprocessorWord::Error:
    return errorDirective();
  case PreprocessorWord::Undef:
    return undefDirective();
  case PreprocessorWord::Include:
    return includeDirective(false);
  case PreprocessorWord::Line:
    return lineDirective();
  default:
    raiseInternal(kModule, 1);
  }
}

void Preprocessor::processPlainLine(const Token *first) {
  unget(first);
  if (skipping_) {
    skipLine();
    blankCurrentLine();
    return;
  }
  // Most lines call no macro: they are passed over in one step instead of
  // being read token by token.
  if (restOfLineNamesNoMacro()) {
    input_->passLine();
    atLineStart_ = true;
    return;
  }
  atLineStart_ = false;
  if (!settings().keepHistory)
    return expandLineAtOnce();
  listedSteps_ = 0;
  while (const Token *token = next()) {
    if (token->is(TokenKind::Newline)) {
      atLineStart_ = true;
      return;
    }
    if (!token->is(TokenKind::Identifier))
      continue;
    if (Symbol *symbol = lookupMacro(token)) {
      if (listedSteps_ >= kMaxListedStepsPerLine) {
        unget(token);
        return expandLineAtOnce();
      }
      input_->previousPosition(mark_);
      expandCall(symbol);
    }
  }
}

bool Preprocessor::restOfLineNamesNoMacro() const {
  const Position &cursor = input_->cursor();
  const LineBuffer *line = input_->currentLine();
  if (line == nullptr || !cursor.isValid() || cursor.column < 0 ||
      static_cast<size_t>(cursor.column) >= line->size() ||
      !line->tokens().back()->is(TokenKind::Newline) ||
      input_->range().end < Position(cursor.line + 1, 0))
    return false;
  const auto tokens = line->tokens();
  for (size_t i = static_cast<size_t>(cursor.column); i < tokens.size(); ++i) {
    const Token *token = tokens[i];
    if (token->is(TokenKind::Identifier) && lookupMacro(token) != nullptr)
      return false;
  }
  return true;
}

// ---------------------------------------------------------------- helpers

void Preprocessor::skipDirective() {
  skipLine();
  blankCurrentLine();
}

// Leaves the whole line read in every case: a newline or the end of the input is accepted
// silently, while anything else gives a warning, not an error, and is skipped.
void Preprocessor::checkLineEnd(std::string_view name) {
  const Token *token = nextNonBlank();
  if (token != nullptr && !token->is(TokenKind::Newline)) {
    reportMessage(makeWarning(MessageId::CharactersAfterDirective, std::string(name)));
    skipLine();
  }
}

void Preprocessor::collectReplacement(TokenVector &tokens) {
  collectRestOfLine(tokens);
  atLineStart_ = true;
  trimOneBlank(tokens);
  limitText(tokens, kMaxReplacementLength, MessageId::ReplacementTooLong, settings().characterCode);
}

// ---------------------------------------------------------------- #define, #undef

void Preprocessor::defineDirective() {
  if (skipping_)
    return skipDirective();
  const Token *name = translatingSyntaxError(MessageId::DefineSyntaxError, [this] {
    expect(TokenKind::Blank);
    return expectNonBlank(TokenKind::Identifier);
  });
  const Token *after = next();
  TokenVector replacement;
  PreprocessMacro *symbol = nullptr;
  if (after != nullptr && after->is(TokenKind::LeftParen)) {
    std::vector<std::string> parameters;
    bool variadic = false;
    translatingSyntaxError(MessageId::DefineSyntaxError, [&] {
      if (settings().cppDialect)
        variadic = parseCParameters(parameters);
      else
        parseNameList(parameters);
    });
    std::unordered_set<std::string_view> seen;
    for (const std::string &parameter : parameters)
      if (!seen.insert(parameter).second)
        raiseError(MessageId::DefineParameterRedefined, parameter);
    collectReplacement(replacement);
    symbol = makePreprocessFunction(name->text(), parameters, replacement, variadic);
  } else if (after == nullptr || after->is(TokenKind::Newline) || after->is(TokenKind::Blank)) {
    if (after != nullptr && after->is(TokenKind::Newline))
      unget(after);
    collectReplacement(replacement);
    symbol = makePreprocessObject(name->text(), replacement);
  } else {
    raiseError(MessageId::DefineSyntaxError);
  }
  symbol->setDefinition(currentLine_->file(), currentLine_->lineNumber());
  defineMacro(symbol);
  if (settings().keepHistory)
    currentLine_->file()->appendListing(currentLine_);
  skipLine();
  blankCurrentLine();
}

bool Preprocessor::parseCParameters(std::vector<std::string> &names) {
  const auto ellipsis = [this] {
    for (int dot = 0; dot < 3; ++dot)
      expect(TokenKind::Dot);
  };
  const Token *first = nextNonBlank();
  if (first != nullptr && first->is(TokenKind::RightParen))
    return false;
  unget(first);
  for (;;) {
    const Token *name = nextNonBlank();
    if (name != nullptr && name->is(TokenKind::Dot)) {
      unget(name);
      ellipsis();
      names.emplace_back("__VA_ARGS__");
      expectNonBlank(TokenKind::RightParen);
      return true;
    }
    unget(name);
    names.push_back(expectNonBlank(TokenKind::Identifier)->text());
    const Token *separator = nextNonBlank();
    if (separator != nullptr && separator->is(TokenKind::Dot)) {
      unget(separator);
      ellipsis();
      expectNonBlank(TokenKind::RightParen);
      return true;
    }
    if (separator != nullptr && separator->is(TokenKind::RightParen))
      return false;
    if (separator == nullptr || !separator->is(TokenKind::Comma)) {
      unget(separator);
      raiseError(MessageId::SyntaxError);
    }
  }
}

void Preprocessor::defineMacro(Symbol *symbol) {
  // Checked before the lookup, so once the limit is reached every further #define is fatal, even
  // one that repeats an existing macro.
  if (symbols().userCount() >= kMaxUserMacros)
    raiseFatal(MessageId::TooManyMacroDefinitions);
  Symbol *existing = symbols().lookup(symbol->getName(), false);
  if (existing == nullptr) {
    symbols().add(symbol);
    return;
  }
  // An identical redefinition is silent and the existing symbol stays in the table. This test
  // precedes the switch, so it applies whatever the kind of the existing symbol.
  if (existing->equals(*symbol))
    return;
  switch (existing->getKind()) {
  case SymbolKind::Reserved:
    raiseError(MessageId::ReservedSymbolRedefined, existing->getName());
  case SymbolKind::Predefined:
    raiseError(MessageId::PredefinedSymbolRedefined, existing->getName());
  default:
    reportMessage(makeWarning(MessageId::MacroRedefined, existing->getName()));
    symbols().remove(existing);
    symbols().add(symbol);
  }
}

void Preprocessor::undefDirective() {
  if (skipping_)
    return skipDirective();
  const Token *name = translatingSyntaxError(
      MessageId::UndefExpectsIdentifier, [this] { return expectNonBlank(TokenKind::Identifier); });
  // Undefining a name that is not in the table is no error.
  if (Symbol *symbol = symbols().lookup(name->text(), true)) {
    switch (symbol->getKind()) {
    case SymbolKind::Reserved:
      raiseError(MessageId::UndefOfReservedSymbol, symbol->getName());
    case SymbolKind::Predefined:
      raiseError(MessageId::UndefOfPredefinedSymbol, symbol->getName());
    default:
      symbols().remove(symbol);
    }
  }
  checkLineEnd("#undef");
  blankCurrentLine();
}

// ---------------------------------------------------------------- conditionals

void Preprocessor::conditionalConstruct(PreprocessorWord word) {
  PreprocessCounters &counters = passCounters();
  if (counters.conditionalDepth >= kMaxConditionalDepth)
    raiseFatal(MessageId::TooManyNestedIfs);
  ++counters.conditionalDepth;
  openCondition(word);
  blankCurrentLine();
  atLineStart_ = true;
  Symbol *groupEnd = processLines();
  while (isWord(groupEnd, PreprocessorWord::Elif))
    groupEnd = elifDirective();
  if (isWord(groupEnd, PreprocessorWord::Else))
    groupEnd = elseDirective();
  if (!isWord(groupEnd, PreprocessorWord::Endif))
    raiseFatal(MessageId::EndifExpected);
  --counters.conditionalDepth;
  endifDirective();
}

void Preprocessor::openCondition(PreprocessorWord word) {
  if (!openConditional()) {
    // The whole construct lies in a skipped group: nothing is evaluated.
    skipLine();
    return;
  }
  if (word == PreprocessorWord::If) {
    takeCondition();
    return;
  }
  const Token *name = nullptr;
  try {
    name = expectNonBlank(TokenKind::Identifier);
  } catch (const RaisedMessage &raised) {
    if (!abandonsLine(raised))
      throw;
    raiseFatal(MessageId::IfdefExpectsIdentifier);
  }
  const Symbol *symbol = symbols().lookup(name->text(), true);
  if (symbol != nullptr && symbol->is(SymbolKind::Reserved))
    raiseFatal(MessageId::IfdefExpectsIdentifier);
  takeBranch((word == PreprocessorWord::Ifdef) == (symbol != nullptr));
  checkLineEnd(word == PreprocessorWord::Ifdef ? "#ifdef" : "#ifndef");
}

Symbol *Preprocessor::elifDirective() {
  if (elifNeedsCondition())
    takeCondition();
  else
    skipLine();
  blankCurrentLine();
  atLineStart_ = true;
  return processLines();
}

Symbol *Preprocessor::elseDirective() {
  if (enterElse())
    checkLineEnd("#else");
  else
    skipLine();
  blankCurrentLine();
  atLineStart_ = true;
  return processLines();
}

void Preprocessor::endifDirective() {
  closeConditional();
  if (skipping_)
    skipLine();
  else
    checkLineEnd("#endif");
  blankCurrentLine();
}

// #if and #elif: the group is taken when its condition holds; a faulty
// condition is reported and handled as the construct's condition error.
void Preprocessor::takeCondition() {
  try {
    takeBranch(evaluateCondition());
  } catch (const RaisedMessage &raised) {
    if (!abandonsLine(raised))
      throw;
    conditionError(raised.message);
  }
}

bool Preprocessor::evaluateCondition() {
  TokenVector tokens = expandRestOfLine(true);
  // What is still a name after expansion (an undefined name, a function-like
  // macro without arguments, a reserved word) counts as 0.
  const Token *zero = intern("0", TokenKind::Number);
  for (const Token *&token : tokens)
    if (token->is(TokenKind::Identifier))
      token = zero;
  TokenBuffer expression(std::move(tokens));
  PreprocessExpressionEvaluator evaluator(expression);
  const int64_t value = evaluator.evaluate();
  skipLine();
  return value != 0;
}

// ---------------------------------------------------------------- #line, #error

void Preprocessor::lineDirective() {
  if (skipping_)
    return skipDirective();
  TokenVector tokens;
  collectRestOfLine(tokens);
  atLineStart_ = true;
  trimOneBlank(tokens);
  expandTokens(tokens);
  TokenBuffer operands(std::move(tokens));
  const Token *number = operands.skipBlanks();
  if (number == nullptr)
    raiseError(MessageId::InvalidLineNumber);
  int64_t lineNumber = 0;
  try {
    lineNumber = parseNumber(number->text());
  } catch (const RaisedMessage &raised) {
    if (!abandonsLine(raised))
      throw;
    raiseError(MessageId::InvalidLineNumber);
  }
  std::string fileName;
  if (const Token *file = operands.skipBlanks()) {
    if (!file->is(TokenKind::String))
      raiseError(MessageId::LineExpectsFileName);
    fileName = file->text().substr(1, file->length() - 2);
    if (operands.skipBlanks() != nullptr)
      reportMessage(makeWarning(MessageId::CharactersAfterDirective, "#line"));
  }
  if (lineNumber < 1 || lineNumber > kMaxSourceLines)
    raiseError(MessageId::InvalidLineNumber);
  if (fileName.size() > kMaxLineFileNameLength)
    raiseFatal(MessageId::LineFileNameTooLong);
  input_->text().setOverride(mark_.line + 1, fileName, static_cast<int32_t>(lineNumber));
  skipLine();
  blankCurrentLine();
}

void Preprocessor::errorDirective() {
  if (skipping_)
    return skipDirective();
  unget(nextNonBlank());
  const TokenVector tokens = expandRestOfLine();
  const std::string text = textOfTokens(tokens);
  if (text.size() > kMaxErrorTextLength)
    raiseFatal(MessageId::ErrorTextTooLong);
  raiseError(MessageId::ErrorDirective, text);
}

// ---------------------------------------------------------------- C dialect

// The text as written, macros not expanded (as in C), without the comment.
void Preprocessor::warningDirective() {
  if (skipping_)
    return skipDirective();
  TokenVector tokens;
  collectRestOfLine(tokens);
  trimBlanksAndComments(tokens);
  reportMessage(makeWarning(MessageId::WarningDirective, textOfTokens(tokens)));
  skipLine();
  blankCurrentLine();
}

// "#pragma once" keeps its file from being included again. Every other
// pragma is for the tools after this pass: its line stays as written.
void Preprocessor::pragmaDirective() {
  if (skipping_)
    return skipDirective();
  const Token *operand = nextNonBlank();
  if (operand == nullptr || operand->text() != "once") {
    unget(operand);
    skipLine();
    return;
  }
  checkLineEnd("#pragma once");
  if (currentLine_ != nullptr && currentLine_->file() != nullptr && includedFiles_ != nullptr)
    includedFiles_->markOnce(*currentLine_->file());
  blankCurrentLine();
}

// ---------------------------------------------------------------- the pass

void runPreprocessingPass(Text &text, int32_t sourceLineCount, const PassSettings &settings,
                          FilesRead &filesRead) {
  {
    SymbolTable symbols;
    SymbolTable activeMacros;
    symbols.addPreprocessorReservedWords();
    currentArchitecture().registerPredefinedSymbols(symbols);
    if (settings.cppDialect)
      addCDialectSymbols(symbols, *settings.reproducible);
    symbols.markBase();
    PreprocessCounters counters;
    counters.sourceLineTotal = sourceLineCount;
    if (sourceLineCount > kMaxSourceLines)
      raiseFatal(MessageId::TooManySourceLines);
    text.setKeepHistory(settings.keepHistory);
    TextReference reader(text);
    const ActiveMacroBacktrace backtrace(activeMacros);
    IncludedFiles includedFiles;
    includedFiles.filesRead = &filesRead;
    Preprocessor preprocessor(settings, symbols, activeMacros);
    preprocessor.setIncludedFiles(includedFiles);
    preprocessor.setCounters(counters);
    preprocessor.setInput(reader, true);
    preprocessor.processAll();
  }
  // Only after a complete pass: a fatal message keeps its line.
  messageManager().clearCurrentLine();
  releaseSymbols();
}

} // namespace kolma
