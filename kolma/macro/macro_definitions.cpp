// The definitions of the macro processor: the one-line ?define replacement
// and the three multi-line forms of macro functions.
//
//     ?define(NAME(p1, p2)) local L1 L2 (    body form (kind 3), ends at a
//     ...                                    line holding only ')'
//     )
//     @NAME(p1, p2) local L1 {               '@' form (kind 4), ends at '}'
//     }
//     ?macro NAME p1, p2 labels L1, L2       ?macro form (kind 5), ?endm
//     ?endm
//     ?define(NAME) (replacement)            one-line replacement
//
// A header may go on on the next line where a line end is allowed. The body
// is recorded as the tokens of its lines, stored in a FunctionTypeSymbol and
// entered under its name in an OverloadSymbol: forms 4 and 5 may overload a
// name by parameter count. A definition header inside a body is Error 346
// and nothing is defined. A definition that is made becomes one empty line;
// one that fails stays in the text as written.
#include "macro/macro_processor.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace kolma {

struct MacroProcessor::Definition {
  const Token *name = nullptr;
  SymbolKind form = SymbolKind::FunctionMacro;
  LineCode terminator = LineCode::CloseParenLine;
  std::vector<const Token *> parameters;
  std::vector<const Token *> locals;
};

// ---------------------------------------------------------------- headers

// ?define(NAME) or ?define(NAME(p1, ...)), an optional local list, then
// '(' and either the line end (body form) or a one-line replacement.
void MacroProcessor::defineDirective() {
  Definition definition;
  expectNonBlank(TokenKind::LeftParen);
  definition.name = expectNonBlank(TokenKind::Identifier);
  const Token *token = requireNonBlank();
  const bool hasParameterList = token->is(TokenKind::LeftParen);
  if (hasParameterList) {
    readParameterList(definition.parameters);
    token = requireNonBlank();
  }
  if (!token->is(TokenKind::RightParen))
    unexpected(token);
  token = requireNonBlank();
  if (token->is(TokenKind::Newline)) {
    continueHeader();
    token = requireNonBlank();
  }
  const bool hasLocalList = token->is(TokenKind::Identifier);
  if (hasLocalList) {
    if (!isReservedWord(token, MacroWord::Local))
      unexpected(token);
    token = readLocalList(definition.locals);
  }
  if (token == nullptr || !token->is(TokenKind::LeftParen))
    unexpected(token);
  const Token *after = next();
  while (after != nullptr && after->is(TokenKind::Blank))
    after = next();
  if (after == nullptr || after->is(TokenKind::Newline))
    return defineFunction(definition);
  unget(after);
  if (hasParameterList || hasLocalList)
    raiseError(MessageId::SyntaxError);
  TokenVector replacement;
  collectUntilClose(replacement);
  expectLineEnd();
  defineReplacement(definition.name, replacement);
}

// ?macro NAME p1, ... with "labels L1, ..." on the same or the next line.
// A header that ends after its parameters may be followed directly by the
// body.
void MacroProcessor::macroDirective() {
  Definition definition;
  definition.form = SymbolKind::Macro;
  definition.terminator = LineCode::Endm;
  definition.name = expectNonBlank(TokenKind::Identifier);
  const Token *token = nextNonBlank();
  auto isLabelsWord = [this](const Token *word) {
    return word != nullptr && word->is(TokenKind::Identifier) &&
           isReservedWord(word, MacroWord::Labels);
  };
  if (token != nullptr && token->is(TokenKind::Identifier) && !isLabelsWord(token))
    token = readCommaList(definition.parameters, token);
  const bool continued = token != nullptr && token->is(TokenKind::Newline);
  LineBuffer *headerLine = currentLine_;
  Position nextLine;
  if (continued) {
    continueHeader();
    input_->cursorPosition(nextLine);
    token = nextNonBlank();
  }
  const bool hasLabels = isLabelsWord(token);
  if (hasLabels)
    token = readCommaList(definition.locals, expectNonBlank(TokenKind::Identifier));
  else if (token != nullptr && token->is(TokenKind::Identifier) && !continued)
    unexpected(token);
  if (continued && !hasLabels) {
    // The header ended after all: that line is the first line of the body.
    rewindTo(nextLine);
    Processor::startLine(headerLine);
  } else if (token != nullptr && !token->is(TokenKind::Newline)) {
    unexpected(token);
  }
  defineFunction(definition);
}

// @NAME or @NAME(p1, ...), an optional local list, '{' and the line end.
void MacroProcessor::atDefinition() {
  Definition definition;
  definition.form = SymbolKind::AtFunction;
  definition.terminator = LineCode::CloseBraceLine;
  definition.name = expectNonBlank(TokenKind::Identifier);
  const Token *token = requireNonBlank();
  if (token->is(TokenKind::LeftParen)) {
    readParameterList(definition.parameters);
    token = requireNonBlank();
  }
  if (token->is(TokenKind::Newline)) {
    continueHeader();
    token = requireNonBlank();
  }
  if (token->is(TokenKind::Identifier)) {
    if (!isReservedWord(token, MacroWord::Local))
      unexpected(token);
    token = readLocalList(definition.locals);
  }
  if (token == nullptr || !token->is(TokenKind::LeftBrace))
    unexpected(token);
  expectLineEnd();
  defineFunction(definition);
}

// After '(': nothing, or NAME {, NAME}, then ')'.
void MacroProcessor::readParameterList(std::vector<const Token *> &names) {
  const Token *token = requireNonBlank();
  if (token->is(TokenKind::RightParen))
    return;
  for (;;) {
    if (!token->is(TokenKind::Identifier))
      unexpected(token);
    names.push_back(token);
    token = requireNonBlank();
    if (token->is(TokenKind::RightParen))
      return;
    if (!token->is(TokenKind::Comma))
      unexpected(token);
    token = requireNonBlank();
  }
}

// After the word local: names separated by blanks; returns the first token
// that is no name.
const Token *MacroProcessor::readLocalList(std::vector<const Token *> &names) {
  const Token *token = nextNonBlank();
  while (token != nullptr && token->is(TokenKind::Identifier)) {
    names.push_back(token);
    token = nextNonBlank();
  }
  return token;
}

// NAME {, NAME} from its first name on; returns the token after the list.
const Token *MacroProcessor::readCommaList(std::vector<const Token *> &names, const Token *first) {
  names.push_back(first);
  for (;;) {
    const Token *token = nextNonBlank();
    if (token == nullptr || !token->is(TokenKind::Comma))
      return token;
    names.push_back(expectNonBlank(TokenKind::Identifier));
  }
}

// ---------------------------------------------------------------- one-line replacement

void MacroProcessor::defineReplacement(const Token *name, const TokenVector &tokens) {
  Symbol *existing = symbols().lookup(name->text(), true);
  if (existing != nullptr) {
    switch (existing->getKind()) {
    case SymbolKind::Reserved:
      raiseError(MessageId::ReservedWordUsed, name->text());
    case SymbolKind::Assign:
    case SymbolKind::Variable:
      symbols().remove(existing);
      break;
    default:
      raiseError(MessageId::SymbolRedefined, name->text());
    }
  }
  symbols().add(makeObject(name->text(), tokens));
  listDirectiveLines();
  blankDirectiveLines();
}

// ---------------------------------------------------------------- multi-line functions

void MacroProcessor::defineFunction(const Definition &definition) {
  LineBuffer *headerLine = currentLine_;
  Position bodyStart;
  input_->cursorPosition(bodyStart);
  Position bodyEnd;
  const bool nestedDefinition = recordBody(definition.terminator, bodyEnd);
  Position definitionEnd;
  input_->cursorPosition(definitionEnd);
  Processor::startLine(headerLine);
  if (nestedDefinition)
    return; // Error 346 was reported: the lines stay as written
  TokenVector body;
  input_->text().collect(Range(bodyStart, bodyEnd), body);
  try {
    makeDefinition(definition, body, input_->text().lineAt(bodyStart.line));
  } catch (const RaisedMessage &raised) {
    if (!abandonsLine(raised))
      throw;
    // The definition is not made; its lines stay and are not read again.
    return reportMessage(raised.message);
  }
  const Range whole(Position(mark_.line, 0), definitionEnd);
  if (!state().noListing && settings().keepHistory) {
    std::vector<LineBuffer *> lines;
    const int32_t last = definitionEnd.column == 0 ? definitionEnd.line : definitionEnd.line + 1;
    input_->text().copyLines(mark_.line, std::min(last, input_->text().lineCount()), lines);
    headerLine->file()->appendListingOfAll(lines);
  }
  replaceRangeByNewline(whole);
}

// Reads the body's lines up to the terminator, which is read through its
// line end; `bodyEnd` receives the start of the terminator line. True when
// a definition header inside the body was reported (Error 346).
bool MacroProcessor::recordBody(LineCode terminator, Position &bodyEnd) {
  LineBuffer *headerLine = currentLine_;
  std::vector<LineCode> ends{terminator};
  bool nestedDefinition = false;
  for (;;) {
    Position lineStart;
    const Token *first = nullptr;
    const LineCode code = classifySkippedLine(headerLine, lineStart, first);
    if (code == ends.back()) {
      ends.pop_back();
      if (ends.empty()) {
        bodyEnd = lineStart;
        if (code == LineCode::Endm)
          expectLineEnd();
        else
          skipLine();
        return nestedDefinition;
      }
    } else if (const LineCode inner = definitionOpened(code); inner != LineCode::None) {
      reportMessage(makeError(MessageId::NestedFunctionDefinition));
      nestedDefinition = true;
      ends.push_back(inner);
    }
    skipClassifiedLine(first);
  }
}

// The terminator of the multi-line definition that the line (classified as
// `code`, its keyword read) opens, or None.
LineCode MacroProcessor::definitionOpened(LineCode code) {
  switch (code) {
  case LineCode::Macro:
    return LineCode::Endm;
  case LineCode::AtSign:
    return LineCode::CloseBraceLine;
  case LineCode::Define:
    return defineOpensBody() ? LineCode::CloseParenLine : LineCode::None;
  default:
    return LineCode::None;
  }
}

// Whether the rest of a ?define line has the body shape: "(...)" and the
// line end, or an optional local list and '(' ending the line. The line end
// is left unread.
bool MacroProcessor::defineOpensBody() {
  auto lineEnds = [this](const Token *token) {
    if (token != nullptr && token->is(TokenKind::Newline))
      unget(token);
    return token == nullptr || token->is(TokenKind::Newline);
  };
  const Token *token = nextNonBlank();
  if (token == nullptr || !token->is(TokenKind::LeftParen)) {
    lineEnds(token);
    return false;
  }
  for (int32_t depth = 1; depth > 0;) {
    token = next();
    if (lineEnds(token))
      return false;
    if (token->is(TokenKind::LeftParen))
      ++depth;
    else if (token->is(TokenKind::RightParen))
      --depth;
  }
  token = nextNonBlank();
  if (lineEnds(token))
    return true;
  if (token->is(TokenKind::Identifier)) {
    if (!isReservedWord(token, MacroWord::Local))
      return false;
    do
      token = nextNonBlank();
    while (token != nullptr && token->is(TokenKind::Identifier));
  }
  if (token == nullptr || !token->is(TokenKind::LeftParen)) {
    lineEnds(token);
    return false;
  }
  return lineEnds(nextNonBlank());
}

void MacroProcessor::makeDefinition(const Definition &definition, const TokenVector &body,
                                    const LineBuffer *bodyFirst) {
  const std::vector<Symbol *> names = checkNames(definition);
  FunctionTypeSymbol *function =
      makeFunction(definition.name->text(), definition.form, names, body);
  if (bodyFirst != nullptr)
    function->setBodyStart(bodyFirst->file(), bodyFirst->lineNumber());
  enterFunction(definition, function);
}

// The parameters and locals, checked in order: none may be a name of the
// macro table or come again later in the list.
std::vector<Symbol *> MacroProcessor::checkNames(const Definition &definition) {
  std::vector<const Token *> names = definition.parameters;
  names.insert(names.end(), definition.locals.begin(), definition.locals.end());
  const size_t parameterCount = definition.parameters.size();
  auto isParameter = [parameterCount](size_t index) { return index < parameterCount; };
  // The next occurrence of each name, found from the back in one pass.
  std::vector<size_t> nextOccurrence(names.size(), names.size());
  std::unordered_map<std::string_view, size_t> seen;
  for (size_t index = names.size(); index-- > 0;) {
    auto [found, inserted] = seen.try_emplace(names[index]->text(), index);
    if (!inserted) {
      nextOccurrence[index] = found->second;
      found->second = index;
    }
  }
  std::vector<Symbol *> made;
  for (size_t index = 0; index < names.size(); ++index) {
    const std::string &name = names[index]->text();
    if (const Symbol *existing = symbols().lookup(name, true)) {
      if (existing->is(SymbolKind::Reserved))
        raiseError(isParameter(index) ? MessageId::ReservedWordAsParameter
                                      : MessageId::ReservedWordAsLocal,
                   name);
      raiseError(isParameter(index) ? MessageId::ParameterRedefined : MessageId::LocalRedefined,
                 name);
    }
    if (nextOccurrence[index] < names.size())
      raiseError(isParameter(nextOccurrence[index]) ? MessageId::ParameterRedefined
                                                    : MessageId::LocalRedefined,
                 name);
    if (isParameter(index))
      made.push_back(makeParameter(name, static_cast<int32_t>(index)));
    else
      made.push_back(makeLocal(name));
  }
  return made;
}

void MacroProcessor::enterFunction(const Definition &definition, Symbol *function) {
  const std::string &name = definition.name->text();
  Symbol *existing = symbols().lookup(name, true);
  if (existing != nullptr) {
    switch (existing->getKind()) {
    case SymbolKind::Reserved:
      raiseError(MessageId::ReservedWordUsed, name);
    case SymbolKind::FunctionMacro:
    case SymbolKind::AtFunction:
    case SymbolKind::Macro:
      return existing->addOverload(function);
    case SymbolKind::Assign:
    case SymbolKind::Variable:
      symbols().remove(existing);
      break;
    default:
      raiseError(MessageId::SymbolRedefined, name);
    }
  }
  OverloadSymbol *overloads = makeOverload(name, definition.form);
  overloads->addOverload(function);
  symbols().add(overloads);
}

} // namespace kolma
