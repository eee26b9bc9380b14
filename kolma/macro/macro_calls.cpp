// Calls of macro functions:
//
//     NAME a, (b, c)     an '@' or ?macro function at the head of a line:
//                        the arguments run to the line end ("a", "(b, c)")
//     ?NAME(a, b)        a ?define body-form function, alone on its line
//
// The function with as many parameters as there are arguments is chosen,
// its body is substituted (parameters by the arguments, locals by labels
// numbered run-wide) and run as a nested level with the function in the
// active table. The call line, from its start to its line end, is replaced
// by the lines the level leaves; the call line's end comment is kept.
#include "macro/macro_processor.h"

#include <algorithm>

namespace kolma {

// A line whose first token is an identifier: the call of an '@' or ?macro
// function, or else a plain line.
void MacroProcessor::callAtLineHead(const Token *name) {
  if (state().restricted)
    return skipLine(); // not even scanned for references
  Symbol *overloads = lookupMacro(name);
  if (overloads == nullptr ||
      !(overloads->is(SymbolKind::AtFunction) || overloads->is(SymbolKind::Macro)))
    return lineHead_.processLine();
  NestingGuard level(nestingDepth());
  ArgumentList arguments;
  readLineArguments(arguments);
  expandCall(overloads, arguments);
}

void MacroProcessor::callBodyFunction(Symbol *overloads) {
  ArgumentList arguments;
  const Token *token = nextNonBlank();
  if (token != nullptr && token->is(TokenKind::LeftParen))
    parseArguments(arguments);
  else
    unget(token);
  expandCall(overloads, arguments);
}

// The arguments after the name up to the line end, which is left unread:
// ',' separates them except inside parentheses. No tokens, no argument.
void MacroProcessor::readLineArguments(ArgumentList &arguments) {
  const Token *token = nextNonBlank();
  if (token == nullptr || token->is(TokenKind::Newline))
    return unget(token);
  // Calls have few and short arguments: room for them up front spares
  // growing the lists token by token.
  constexpr size_t kUsualArguments = 4;
  constexpr size_t kUsualArgumentTokens = 4;
  arguments.reserve(kUsualArguments);
  const auto startArgument = [&] {
    arguments.emplace_back();
    arguments.back().reserve(kUsualArgumentTokens);
  };
  startArgument();
  for (; token != nullptr; token = next()) {
    if (token->is(TokenKind::Newline)) {
      unget(token);
      break;
    }
    if (token->is(TokenKind::Comma)) {
      startArgument();
      continue;
    }
    arguments.back().push_back(token);
    if (token->is(TokenKind::LeftParen))
      collectParenthesized(arguments.back());
  }
  for (TokenVector &argument : arguments)
    trimOneBlank(argument);
}

void MacroProcessor::expandCall(Symbol *overloads, const ArgumentList &arguments) {
  Symbol *function = overloads->selectOverload(static_cast<int32_t>(arguments.size()));
  Expansion expansion{function->getName(), {}, nullptr};
  if (const auto *withBody = dynamic_cast<const FunctionTypeSymbol *>(function))
    expansion.bodyStart = {withBody->bodyFile(), withBody->bodyLine()};
  TokenVector body;
  function->expandFunction(body, arguments, state().trigger);
  expectLineEnd();
  Position callEnd;
  input_->cursorPosition(callEnd);
  const LineBuffer &callLine = *input_->text().lineAt(mark_.line);

  // The body's lines carry the call line's place, one level deeper.
  std::vector<LineBuffer *> lines;
  lines.reserve(static_cast<size_t>(std::count_if(
                    body.begin(), body.end(),
                    [](const Token *token) { return token->is(TokenKind::Newline); })) +
                1);
  LineBuilder builder(body, callLine.file(), callLine.depth() + 1);
  builder.useFixedLineNumber(callLine.lineNumber());
  builder.inheritLength(callLine.sourceLength());
  builder.build(lines);
  countProducedLines(lines.size(), nullptr);

  LevelState called = state();
  called.noListing = true;
  called.inMacroBody = true;
  std::vector<LineBuffer *> output;
  const Range call(Position(mark_.line, 0), callEnd);
  try {
    ActiveMacroStack active(activeMacros());
    active.push(overloads);
    runNestedLevel(lines, called, output, expansion);
  } catch (const RaisedMessage &raised) {
    if (!abandonsLine(raised))
      replaceAfterFatal(call, std::move(output), callLine, true);
    throw;
  }
  replaceByLines(call, std::move(output), callLine, true);
}

} // namespace kolma
