// The base of both line processors: the '#' Preprocessor and the '?'
// MacroProcessor.
//
// How a processor works
// ---------------------
// A processor never writes output. It reads one Text through a TextReference
// and edits that Text in place: a directive line or a skipped line becomes an
// empty line (blankCurrentLine), a macro call is replaced by its expansion.
// Because the reader is a listener of the Text, it keeps its place across
// every edit: a replacement made just behind the cursor is not read again.
//
// Two positions frame each edit: `mark_`, the first token of the construct
// (the first token of a directive line, the name of a macro call), and
// `end_`, the position just after it.
//
// The condition state of the conditional directives is `taken_` (a branch of
// the innermost open conditional was chosen) and `skipping_` (lines are being
// skipped). Opening a conditional pushes the pair of the enclosing level on
// `conditionStack_`; closing it pops the pair back. For example:
//
//     #if 0        push {false,false}; taken=false skipping=true
//     a            skipped: becomes an empty line
//     #endif       pop:    taken=false skipping=false
//
// An error in a condition (conditionError) sets both flags, so that no later
// branch of that construct is taken either. Both passes move the state through
// the operations below (openConditional ... closeConditional), so #if and ?if
// follow one state machine; each pass keeps only its own syntax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "pass/kolma_parsing_framework.h"
#include "pass/pass_settings.h"
#include "text/text.h"

namespace kolma {

class SymbolTable;

// The condition state of an enclosing conditional level.
struct ConditionState {
  bool taken;
  bool skipping;
};

class Processor : public KolmaParsingFramework {
public:
  // The settings and the tables belong to the pass and outlive the
  // processor.
  Processor(const PassSettings &settings, SymbolTable &symbols, SymbolTable &activeMacros);
  ~Processor() override;

  // The reading operations read through `input_`.
  const Token *next() override;
  void unget(const Token *token) override;
  const Token *nextNonBlank() override;
  void skipLine() override;
  // The Text reader to process; directives are recognised only when
  // `atLineStart` (never inside a macro expansion).
  virtual void setInput(TextReference &stream, bool atLineStart);
  // A non-null line becomes the line being processed and the line
  // that diagnostics are attributed to.
  virtual void startLine(LineBuffer *line);
  // Reports the error and skips the rest of its conditional construct.
  virtual void conditionError(Message *error);

  // Opens a conditional construct: pushes the enclosing pair. False when the
  // enclosing branch is skipped: then the whole construct is skipped and no
  // condition of it is evaluated.
  bool openConditional();
  // The branch an evaluated condition chose.
  void takeBranch(bool holds) {
    taken_ = holds;
    skipping_ = !holds;
  }
  // An #elif or ?elseif line: true when its condition is to be evaluated
  // (then takeBranch); false when the branch is skipped, because the
  // enclosing branch is or because an earlier branch was taken.
  bool elifNeedsCondition();
  // An #else or ?else line: false when the enclosing branch is skipped;
  // else the else branch runs exactly when no branch was taken.
  bool enterElse();
  // Closes the construct: the enclosing pair comes back.
  void closeConditional();
  // Whether the branch that encloses the open construct is skipped.
  bool enclosingSkipped() const { return conditionStack_.back().skipping; }

  // Replaces the line of `mark_` by an empty line (the old line is kept as
  // history for the list file).
  void blankCurrentLine();
  // Replaces the range by a single newline token (the end comment is dropped).
  void replaceRangeByNewline(const Range &range);
  // When the token texts together are longer than `limit` characters: cuts
  // them to `limit` characters, reports the warning and rescans the cut text
  // with a plain TokenScanner reading the character code.
  static void limitText(TokenVector &tokens, size_t limit, MessageId warning, CharacterCode code);

  // One edit per macro call (true) or one per rescanning level (false).
  bool simpleHistory() const { return settings_.simpleHistory; }
  const PassSettings &settings() const { return settings_; }

protected:
  // The one recovery helper: reports the error, drops the rest of the line
  // (of the replacement, inside a rescanned replacement) and lets processing
  // go on after it. The line keeps the edits already made to it (a failed
  // directive line stays as written).
  void abandonLine(Message *error);
  // Whether a raised message is an error that abandons only its line; fatal
  // and internal messages end the run and must pass on.
  static bool abandonsLine(const RaisedMessage &raised) {
    return raised.message->kind() == MessageKind::Error;
  }

  TextReference *input_ = nullptr;
  bool atLineStart_ = false;
  Position mark_;
  Position end_;
  std::vector<ConditionState> conditionStack_;
  bool taken_ = false;
  bool skipping_ = false;
  LineBuffer *currentLine_ = nullptr;
  const PassSettings &settings_;
};

} // namespace kolma
