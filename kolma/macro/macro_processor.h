// The '?' macro processor: its processing levels, its directives and the
// pass that runs it over the whole text.
//
// How a level works
// -----------------
// A level reads its Text line by line and classifies each line by its first
// tokens: the trigger and a directive keyword ("?set", "?if", "?macro"...),
// an identifier (perhaps a call "NAME a, b" of a macro function), '@' (a
// definition), a line holding only ')' or '}' (the end of a definition
// body), or anything else (a plain line, whose references are replaced by
// MacroLineHeadExpander, macro_expander.h). Each directive has one short
// handler and leaves an empty line behind, so the lines after it keep their
// numbers; a multi-line definition becomes one empty line.
//
// The top level runs over the source text. A macro function call and each
// iteration of a loop run a nested level: a fresh MacroProcessor over a Text
// of their own lines (the substituted body, the copied loop body), whose
// output lines then replace the call line or the whole loop in the caller's
// Text. A nested level starts with the caller's trigger, nesting count and
// restriction; nothing it changes flows back, except the symbols it defines.
//
//     ?repeat(2)     the loop line ... ?endr line are replaced by the output
//     ?set(N, ?N+1)  of two levels, each over a copy of these two lines:
//     db ?N          "db 1", "db 2" (with N 0 before), between empty lines
//     ?endr
//
// Recursion stops because a function is in the active table while its call
// runs: a call of it in its own body stays as text. Every directive, call,
// loop and reference in progress counts as one open level; the 33rd is
// Error 325, so nesting is bounded however the source is written. The total
// work is bounded too: loop iterations and the lines that iterations and
// calls make are counted for the whole pass (PassWork) against the limits
// of the settings (Fatal 044 and 045), so loops in loops cannot multiply.
//
// Conditionals: ?if pushes the enclosing {taken, skipping} pair and runs
// runBlock() for each branch; runBlock() returns at the ?elseif, ?else or
// ?endif that ends the branch. Skipped lines become empty lines; a nested
// ?if in a skipped branch is recognised and skipped whole:
//
//     ?if(0)      push {false,false}; taken=false skipping=true
//     ?if(1/0)    in a skipped branch: push {false,true}; nothing evaluated
//     ?endif      pop: taken=false skipping=true
//
// Errors: an error abandons its line (reported, the rest of the line
// skipped). On the top level processing goes on with the next line; on a
// nested level the level ends there, keeping the lines up to the one that
// failed, as ?exit ends it before its own line. A fatal message ends the
// run; when a list file is made, the lines made so far still go up level
// by level on the way out, so the list shows them with their messages.
#pragma once

#include <cstdint>
#include <vector>

#include "macro/macro_expander.h"
#include "pass/expansion_frame.h"
#include "pass/processor.h"
#include "symbols/symbol.h"

namespace kolma {

class LineSink;
class Text;
struct PassSettings;

// What a line is, by its first tokens. The directive codes are the
// keyword's id less 11.
enum class LineCode : int32_t {
  Assign = 0,
  Define = 1,
  Else = 2,
  RestrictMacro = 6,
  If = 9,
  Macro = 10,
  Variable = 16,
  Repeat = 17,
  Set = 18,
  Trigger = 21,
  While = 22,
  Elseif = 23,
  Endm = 32,
  Endr = 33,
  Endres = 36,
  Endw = 37,
  Exit = 38,
  Endif = 39,
  EndOfInput = 43,
  Plain = 44,
  NameAtHead = 45,     // the trigger and a name that is no directive
  CloseParenLine = 46, // a line holding only ')'
  CloseBraceLine = 47, // a line holding only '}'
  IdentifierAtHead = 48,
  AtSign = 49,
  None = 99, // no code (no definition opened, for instance)
};

static_assert(static_cast<int32_t>(LineCode::Endif) == static_cast<int32_t>(MacroWord::Endif) - 11);

// The most loop iterations open at once (Fatal 043 beyond).
inline constexpr int32_t kMaxOpenIterations = 65535;
// The largest ?repeat count (Error 331 beyond).
inline constexpr int64_t kMaxRepeatCount = 65535;

// The iterations of the loops running at the moment, run-wide.
int32_t &openLoopIterations();

// The work a pass has done so far, shared by all its levels and held to the
// limits of its settings (Fatal 044 and 045), so that loops nested in loops
// and calls cannot multiply without bound.
struct PassWork {
  int64_t iterations = 0;
  int64_t producedLines = 0;
};

class MacroProcessor : public Processor {
public:
  // Thrown to end a nested level early: by ?exit, and after an error.
  struct ExitLevel {};

  // `nested` is false only for the level over the source text; `work` is
  // the pass's.
  MacroProcessor(const PassSettings &settings, SymbolTable &symbols, SymbolTable &activeMacros,
                 const LevelState &state, PassWork &work, bool nested);
  ~MacroProcessor() override;

  // The reader is shared with the line-head expander.
  void setInput(TextReference &stream, bool atLineStart) override;
  // The rest of the line in one step where the reader can (lines skipped,
  // passed over or read no further are many).
  void skipLine() override;
  // Also tells the line-head expander (the line before is ?delayslot's).
  void startLine(LineBuffer *line) override;
  // On a nested level the error ends the level instead.
  void conditionError(Message *error) override;

  // The top level hands the lines it is done with to the sink as it goes
  // (at the start of a line outside every ?if and ?restrict_macro group)
  // and removes them from its text, so that the text holds only what is
  // still to be read. Only when no history is kept (nothing else refers to
  // the lines).
  void handFinishedLinesTo(LineSink *sink) { finished_ = sink; }

  // Processes lines to the end of the input; true when the level was
  // ended early (?exit, or an error on a nested level).
  bool runLevel();
  // Processes lines up to one that ends a block (?else, ?elseif, ?endif,
  // ?endm, ?endr, ?endw, ?endres, a ')' or '}' line, the end of the
  // input) and returns its code, the keyword read and the rest unread.
  LineCode runBlock();
  // Checks, after the top level, that every level and expansion was closed.
  void checkEndOfInput() const;

  // The call "?NAME(a, b)" of a ?define body-form function at the head of
  // the line, the name just read (the line-head expander counts the level).
  void callBodyFunction(Symbol *overloads);

private:
  struct Definition;
  struct Loop;
  class ConditionScope;

  LevelState &state() { return lineHead_.state(); }
  const LevelState &state() const { return lineHead_.state(); }
  int32_t &nestingDepth() { return lineHead_.state().nestingDepth; }

  // ---- the line loop (macro_processor.cpp)
  void beginLine();
  void handOverFinishedLines();
  // `strict`: a trigger without a name is Error 344 (else a plain line, as
  // when lines are only skipped). `first` receives the token where the
  // line's handling starts: the keyword or the name after the trigger.
  LineCode classifyLine(const Token *&first, bool strict = true);
  void dispatchDirective(const Token *first, LineCode code);
  // The recovery of a line that raised an error.
  void abandonLevelLine(Message *error);
  // Skips the rest of the line unless its line end was read already.
  void skipRestOfLine();
  // Skips the rest of a line classified but not handled.
  void skipClassifiedLine(const Token *first);
  // Classifies the next line of a body being passed over (a definition's or
  // a loop's), which becomes the line of messages; `lineStart` receives its
  // start. The end of the input first is Error 240 on the header line.
  LineCode classifySkippedLine(LineBuffer *header, Position &lineStart, const Token *&first);
  // Moves the reader back to an earlier position of the same text.
  void rewindTo(const Position &position);
  // The next non-blank token; Error 240 at the end of the input.
  const Token *requireNonBlank();
  // After '(': the tokens up to the matching ')', which is consumed
  // (appended to `tokens`).
  TokenVector collectGroup();
  void collectGroup(TokenVector &tokens);
  // Error 240 for an unexpected token (a line end stays for the recovery).
  [[noreturn]] void unexpected(const Token *token);
  // A header goes on on the next line: it becomes the line of messages.
  void continueHeader();
  // Lists the lines from the directive's line up to the reader (unless
  // noListing) / blanks them.
  void listDirectiveLines();
  void blankDirectiveLines();
  // Runs a nested level over the lines and appends the lines it leaves to
  // `result`; true when it was ended early.
  // `expansion` tells what the level expands, for the notes of its
  // messages: a macro (name, where its body starts) or a loop (keyword and
  // the loop's own lines).
  struct Expansion {
    std::string_view name;
    LevelFrame::BodyStart bodyStart;
    const std::vector<LineBuffer *> *loopLines = nullptr;
  };
  bool runNestedLevel(const std::vector<LineBuffer *> &lines, const LevelState &state,
                      std::vector<LineBuffer *> &result, const Expansion &expansion);
  // Counts lines made by an iteration or a call: Fatal 045 past the limit,
  // on the line that makes them (`maker`, else the current line).
  void countProducedLines(size_t count, LineBuffer *maker);
  // Replaces the range by the lines; no lines leave one holding only a
  // line end, made like `model` with depth + 1.
  void replaceByLines(const Range &range, std::vector<LineBuffer *> lines, const LineBuffer &model,
                      bool keepComment);
  // The same while a fatal message leaves a loop or a call, when a list file
  // is made: the lines made so far, with the messages recorded on them,
  // stay in the text for it.
  void replaceAfterFatal(const Range &range, std::vector<LineBuffer *> lines,
                         const LineBuffer &model, bool keepComment);
  TokenVector expandTokens(const TokenVector &tokens) { return lineHead_.expandTokens(tokens); }
  int64_t evaluate(const TokenVector &tokens) { return lineHead_.evaluate(tokens); }

  // ---- conditionals and one-line directives (macro_directives.cpp)
  void ifConstruct();
  void takeCondition();
  void elseifBranch();
  void elseBranch();
  void setDirective();
  void variableDirective();
  void assignVariable(const Token *name, int64_t value);
  void assignDirective();
  void assignText(const Token *name, const std::string &text);
  void triggerDirective();
  void restrictDirective();
  void exitDirective();

  // ---- definitions (macro_definitions.cpp)
  void defineDirective();
  void macroDirective();
  void atDefinition();
  void readParameterList(std::vector<const Token *> &names);
  const Token *readLocalList(std::vector<const Token *> &names);
  const Token *readCommaList(std::vector<const Token *> &names, const Token *first);
  void defineReplacement(const Token *name, const TokenVector &tokens);
  void defineFunction(const Definition &definition);
  bool recordBody(LineCode terminator, Position &bodyEnd);
  LineCode definitionOpened(LineCode code);
  bool defineOpensBody();
  // `bodyFirst`: the body's first line as read, when there is one.
  void makeDefinition(const Definition &definition, const TokenVector &body,
                      const LineBuffer *bodyFirst);
  std::vector<Symbol *> checkNames(const Definition &definition);
  void enterFunction(const Definition &definition, Symbol *function);

  // ---- calls (macro_calls.cpp)
  void callAtLineHead(const Token *name);
  void readLineArguments(ArgumentList &arguments);
  void expandCall(Symbol *overloads, const ArgumentList &arguments);

  // ---- loops (macro_loops.cpp)
  void repeatDirective();
  void whileDirective();
  TokenVector readLoopHeader();
  Loop skipLoopBody(LineCode open);
  void countIteration(Loop &loop);
  bool runIteration(Loop &loop);
  template <typename Run> void runLoop(Loop &loop, Run &&run);

  MacroLineHeadExpander lineHead_;
  // The expansion this level runs (null on the top level).
  const ExpansionFrame *frame_ = nullptr;
  // Where the trigger of the directive being executed stands.
  Position directivePosition_;
  PassWork &work_;
  bool nested_;
  LineSink *finished_ = nullptr;
  // The runBlock() calls in progress: 1 on the top level outside groups.
  int32_t openBlocks_ = 0;
};

// The macro-processing pass over the whole text store: builds the tables
// with the reserved words, runs the top level with the trigger '?' and
// checks that everything was closed. With a sink (and no history kept) the
// lines the pass is done with go to it as the pass goes, and only the rest
// stays in the text.
void runMacroProcessingPass(Text &text, const PassSettings &settings, LineSink *finished = nullptr);

} // namespace kolma
