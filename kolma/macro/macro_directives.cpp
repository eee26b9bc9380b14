// The macro processor's conditionals and one-line directives: ?if, ?elseif,
// ?else, ?endif, ?set, ?variable, ?assign, ?trigger, ?restrict_macro with
// ?endres, and ?exit. The algorithm is described in macro_processor.h.
#include "macro/macro_processor.h"

#include <string>

namespace kolma {

// The condition state of one ?if construct: the enclosing pair is pushed
// when it opens and restored when it closes, also when an error or ?exit
// leaves the construct early.
class MacroProcessor::ConditionScope {
public:
  explicit ConditionScope(MacroProcessor &processor)
      : processor_(processor), enclosingRuns_(processor.openConditional()) {}
  ~ConditionScope() {
    if (open_)
      close();
  }
  ConditionScope(const ConditionScope &) = delete;
  ConditionScope &operator=(const ConditionScope &) = delete;

  // False when the whole construct lies in a skipped branch.
  bool enclosingRuns() const { return enclosingRuns_; }
  void close() {
    processor_.closeConditional();
    open_ = false;
  }

private:
  MacroProcessor &processor_;
  bool enclosingRuns_;
  bool open_ = true;
};

// ---------------------------------------------------------------- ?if ... ?endif

void MacroProcessor::ifConstruct() {
  ConditionScope scope(*this);
  if (scope.enclosingRuns())
    takeCondition();
  else
    skipLine(); // the whole construct lies in a skipped branch: nothing is evaluated
  blankCurrentLine();
  LineCode code = runBlock();
  while (code == LineCode::Elseif) {
    elseifBranch();
    blankCurrentLine();
    code = runBlock();
  }
  if (code == LineCode::Else) {
    elseBranch();
    blankCurrentLine();
    code = runBlock();
    while (code == LineCode::Else || code == LineCode::Elseif) {
      reportMessage(makeError(code == LineCode::Else ? MessageId::ElseAfterElse
                                                     : MessageId::ElseifAfterElse));
      skipLine();
      code = runBlock();
    }
  }
  if (code != LineCode::Endif)
    raiseError(MessageId::SyntaxError);
  scope.close();
  if (skipping_)
    skipLine();
  else
    expectLineEnd();
  blankCurrentLine();
}

// "(condition)" and the line end; a faulty condition is the construct's
// condition error.
void MacroProcessor::takeCondition() {
  try {
    expectNonBlank(TokenKind::LeftParen);
    SpareTokens condition;
    collectGroup(condition.tokens());
    const bool holds = evaluate(condition.tokens()) != 0;
    expectLineEnd();
    takeBranch(holds);
  } catch (const RaisedMessage &raised) {
    if (!abandonsLine(raised))
      throw;
    conditionError(raised.message);
    skipRestOfLine();
  }
}

// A branch taken before: the condition is not even evaluated.
void MacroProcessor::elseifBranch() {
  if (elifNeedsCondition())
    takeCondition();
  else
    skipLine();
}

void MacroProcessor::elseBranch() {
  if (!enterElse())
    return skipLine();
  const Token *token = nextNonBlank();
  if (token != nullptr && !token->is(TokenKind::Newline)) {
    reportMessage(makeError(MessageId::SyntaxError));
    skipLine();
  }
}

// ---------------------------------------------------------------- variables

// ?set(NAME, expression)
void MacroProcessor::setDirective() {
  expectNonBlank(TokenKind::LeftParen);
  const Token *name = expectNonBlank(TokenKind::Identifier);
  expectNonBlank(TokenKind::Comma);
  SpareTokens expression;
  collectGroup(expression.tokens());
  assignVariable(name, evaluate(expression.tokens()));
  listDirectiveLines();
  expectLineEnd();
  blankCurrentLine();
}

// ?variable NAME, expression
void MacroProcessor::variableDirective() {
  const Token *name = expectNonBlank(TokenKind::Identifier);
  expectNonBlank(TokenKind::Comma);
  TokenVector expression;
  collectRestOfLine(expression);
  assignVariable(name, evaluate(expression));
  listDirectiveLines();
  skipLine();
  blankCurrentLine();
}

void MacroProcessor::assignVariable(const Token *name, int64_t value) {
  Symbol *symbol = symbols().lookup(name, true);
  if (symbol == nullptr)
    return symbols().add(makeVariable(name->text(), value));
  if (symbol->is(SymbolKind::Reserved))
    raiseError(MessageId::ReservedWordUsed, name->text());
  if (!symbol->is(SymbolKind::Variable))
    raiseError(MessageId::SymbolRedefined, name->text());
  symbol->setValue(value);
}

// ?assign(NAME1, NAME2)(list): NAME1 receives the expanded list's text up
// to its first comma, NAME2 the text after it.
void MacroProcessor::assignDirective() {
  expectNonBlank(TokenKind::LeftParen);
  const Token *head = expectNonBlank(TokenKind::Identifier);
  expectNonBlank(TokenKind::Comma);
  const Token *rest = expectNonBlank(TokenKind::Identifier);
  expectNonBlank(TokenKind::RightParen);
  expectNonBlank(TokenKind::LeftParen);
  const TokenVector list = collectGroup();
  const std::string text = textOfTokens(expandTokens(list));
  expectLineEnd();
  const size_t comma = text.find(',');
  try {
    assignText(head, text.substr(0, comma));
    assignText(rest, comma == std::string::npos ? std::string() : text.substr(comma + 1));
  } catch (const RaisedMessage &raised) {
    if (!abandonsLine(raised))
      throw;
    reportMessage(raised.message);
  }
  listDirectiveLines();
  blankCurrentLine();
}

void MacroProcessor::assignText(const Token *name, const std::string &text) {
  const TokenVector tokens = scanTokens(text, settings().characterCode);
  Symbol *symbol = symbols().lookup(name->text(), true);
  if (symbol == nullptr)
    return symbols().add(makeAssign(name->text(), tokens));
  if (symbol->is(SymbolKind::Reserved))
    raiseError(MessageId::ReservedWordUsed, name->text());
  if (!symbol->is(SymbolKind::Assign))
    raiseError(MessageId::SymbolRedefined, name->text());
  symbol->assignTokens(tokens);
}

// ---------------------------------------------------------------- level settings

// ?trigger(c): c, one of '?', '.' and '$', starts directives and references
// from the next line on, here and in the levels made from here.
void MacroProcessor::triggerDirective() {
  expectNonBlank(TokenKind::LeftParen);
  const Token *trigger = nextNonBlank();
  if (trigger == nullptr || !(trigger->is(TokenKind::Question) || trigger->is(TokenKind::Dot) ||
                              trigger->is(TokenKind::Dollar))) {
    if (trigger != nullptr && trigger->is(TokenKind::Newline))
      unget(trigger);
    raiseError(MessageId::InvalidTriggerCharacter);
  }
  expectNonBlank(TokenKind::RightParen);
  expectLineEnd();
  state().trigger = trigger;
  blankCurrentLine();
}

// ?restrict_macro ... ?endres: the lines between are processed without
// expanding calls and one-line replacements.
void MacroProcessor::restrictDirective() {
  const bool before = state().restricted;
  if (before)
    reportMessage(makeError(MessageId::RestrictAlreadySpecified));
  expectLineEnd();
  blankCurrentLine();
  state().restricted = true;
  LineCode code = LineCode::None;
  try {
    code = runBlock();
  } catch (...) {
    state().restricted = before;
    throw;
  }
  if (code != LineCode::Endres) {
    state().restricted = before;
    raiseError(MessageId::EndresMissing);
  }
  state().restricted = false;
  expectLineEnd();
  blankCurrentLine();
}

// ?exit and ?exit(expression) end a nested level: the lines before the ?exit
// line are its output. The top level has nothing to exit: the line stays.
void MacroProcessor::exitDirective() {
  if (!nested_)
    return lineHead_.processLine();
  const Token *token = nextNonBlank();
  if (token != nullptr && token->is(TokenKind::LeftParen)) {
    const TokenVector condition = collectGroup();
    const int64_t value = evaluate(condition);
    expectLineEnd();
    if (value == 0)
      return blankCurrentLine();
  } else if (token != nullptr && !token->is(TokenKind::Newline)) {
    raiseError(MessageId::SyntaxError);
  }
  input_->text().truncateAt(Position(mark_.line, 0));
  throw ExitLevel{};
}

} // namespace kolma
