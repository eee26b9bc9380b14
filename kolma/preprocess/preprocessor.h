// The '#' preprocessor: its line loop, its directives and the pass that
// runs it over the whole text.
//
// How the line loop works
// -----------------------
// processLines() reads the text line by line. A line whose first non-blank
// token is '#' followed by a directive name is a directive line; everything
// else (also "# pragma x", '#' followed by an unknown word) is an ordinary
// line, whose macro calls are expanded in place. Each directive has one short
// handler; every handler reads the rest of its line and turns it into an
// empty line, so the lines after it keep their numbers. A line that raises
// an error is reported and left as it stands (abandonLine).
//
// Conditionals: #if/#ifdef/#ifndef open a construct that calls processLines()
// once per group; processLines() returns at the #elif, #else or #endif that
// ends the group. Skipped groups are read too, but their lines only become
// empty lines, and their nested constructs are only counted:
//
//     #ifdef X   X undefined: push {false,false}; taken=false skipping=true
//     #if 1/0    in a skipped group: push {false,true}; nothing evaluated
//     #endif     pop: taken=false skipping=true, still in the #ifdef group
//
// The C dialect (--cpp-dialect) adds three directives that are ordinary
// lines otherwise, #include_next, #warning and #pragma (of which only
// "#pragma once" is acted on; other pragmas stay in the text as written),
// and a computed #include, whose operand is macro-expanded when it is
// neither "..." nor <...>. "#pragma once" and #include_next need what the
// pass knows of its files (IncludedFiles, include_search.h).
//
// Recursion: a macro is in the active table while its replacement is
// rescanned (preprocess_expander.h), so it never expands inside its own
// expansion. An included file is processed by a fresh Preprocessor over the
// same tables, whose condition state starts empty: a conditional opened in
// a file must close in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pass/processor.h"
#include "preprocess/preprocess_expander.h"
#include "text/line.h"

namespace kolma {

class Symbol;
class Text;
class FilesRead;
struct IncludedFiles;
enum class PreprocessorWord : int32_t;

// Limits of the preprocessor.
inline constexpr int32_t kMaxSourceLines = 655360;
inline constexpr int32_t kMaxConditionalDepth = 63;
inline constexpr int32_t kMaxIncludeDepth = 255;
inline constexpr int32_t kMaxUserMacros = 65536;
inline constexpr size_t kMaxReplacementLength = 1024;
inline constexpr size_t kMaxIncludeNameLength = 1024;
inline constexpr size_t kMaxLineFileNameLength = 10000;
inline constexpr size_t kMaxErrorTextLength = 1024;

// The counters shared by every Preprocessor of a pass: the top level and
// each included file. The pass owns them; each Preprocessor it runs is given
// them before it processes a line.
struct PreprocessCounters {
  int32_t conditionalDepth = 0; // open conditional constructs
  int32_t includeDepth = 0;     // files being included
  int32_t sourceLineTotal = 0;  // source lines read so far
};

class Preprocessor : public Processor {
public:
  using Processor::Processor;
  ~Preprocessor() override;

  // Processes the input to its end; a stray #else, #elif or #endif is
  // Fatal 086.
  void processAll();
  // Processes lines up to a line holding #else, #elif or #endif (whose
  // reserved word is returned, the name consumed, the rest of the line
  // unread) or the end of the input (null).
  Symbol *processLines();

  // The macro expansion of a token vector / of a range of the input's Text;
  // the Text is not changed.
  void expandTokens(TokenVector &tokens);
  void expandRange(const Range &range, TokenVector &tokens, bool condition = false);
  // expandRange() of the rest of the line, from the cursor to the line end
  // (the comment is no part of it), which `end_` then marks.
  TokenVector expandRestOfLine(bool condition = false);
  // What the pass knows of its files; shared with the Preprocessors of the
  // included files.
  void setIncludedFiles(IncludedFiles &files) { includedFiles_ = &files; }
  void setCounters(PreprocessCounters &counters) { counters_ = &counters; }

private:
  class TextRescan;

  // What a line turned out to be.
  enum class LineKind { Ordinary, Directive, GroupEnd, EndOfInput, IncludeNext, Warning, Pragma };
  struct Recognition {
    LineKind kind;
    const Token *first; // Ordinary: the token where handling starts
    Symbol *word;       // Directive, GroupEnd: the reserved word
  };

  Recognition recogniseDirective(const Token *first);
  // The directives of the C dialect that are no reserved words (so that the
  // default language keeps these names free); Ordinary for any other name.
  LineKind dialectDirective(const Token *name) const;
  // "defined" is an operator of the C dialect only.
  ExpansionMode expansionMode(bool condition = false) const {
    return {settings().cppDialect, settings().cppDialect && condition};
  }
  void handleLine(const Recognition &line);
  void dispatchDirective(PreprocessorWord word);
  void processPlainLine(const Token *first);
  // True when the reader's line, from the cursor to its line end (inside
  // the reader's range), names no macro: the line stays as it is.
  bool restOfLineNamesNoMacro() const;
  // Replaces the call of the symbol at `mark_` in the Text.
  void expandCall(Symbol *symbol);
  // The rest of an ordinary line without history: its calls, each expanded
  // as by replaceCallByExpansion, are replaced together in one edit when the
  // line ends (or before an error abandons it), so that a line of many calls
  // costs time and memory in proportion to its length.
  void expandLineAtOnce();
  void replaceCallByExpansion(Symbol *symbol, TokenVector replacement);
  void replaceCallAndRescan(Symbol *symbol, const TokenVector &replacement);
  // Replaces the call from `mark_` to `end_` by its whole expansion in one
  // edit, read on after it.
  void replaceCallInRescan(Symbol *symbol, TokenVector replacement);

  // With the full history, every call of a line is a step of its own in the
  // list, each a copy of the line: a line of N calls would cost N copies of
  // up to the line limit. After this many steps in one line, the rest of the
  // line is expanded as without history (its list shows it as one step), so
  // that the cost stays in proportion to the line.
  static constexpr int32_t kMaxListedStepsPerLine = 256;
  int32_t listedSteps_ = 0; // steps recorded in the current line

  // One handler per directive.
  void defineDirective();
  void undefDirective();
  void conditionalConstruct(PreprocessorWord word);
  Symbol *elifDirective();
  Symbol *elseDirective();
  void endifDirective();
  void lineDirective();
  void errorDirective();
  void includeDirective(bool next);
  void warningDirective();
  void pragmaDirective();

  // Helpers of the handlers.
  void skipDirective();
  void checkLineEnd(std::string_view name);
  void collectReplacement(TokenVector &tokens);
  // After '(' of a C-dialect #define: names separated by commas, the last of
  // them may be "..." (the variable arguments, named __VA_ARGS__) or a name
  // directly followed by "...".
  bool parseCParameters(std::vector<std::string> &names);
  void defineMacro(Symbol *symbol);
  void takeCondition();
  bool evaluateCondition();
  void openCondition(PreprocessorWord word);
  void includeFile(const std::string &name, bool quoted, bool next);
  std::string readIncludeName(bool &quoted);
  // The C dialect's #include operand that is neither "..." nor <...>: the
  // rest of the line macro-expanded must be one of them.
  std::string readComputedIncludeName(bool &quoted);

  // The pass's counters; processing without them is an internal error.
  PreprocessCounters &passCounters() const;

  IncludedFiles *includedFiles_ = nullptr;
  PreprocessCounters *counters_ = nullptr;
};

// The preprocessing pass over the whole text store: builds the tables, lets
// the CPU description add its predefined symbols, checks the main file's
// line count and runs the Preprocessor. The included files join
// `filesRead`.
void runPreprocessingPass(Text &text, int32_t sourceLineCount, const PassSettings &settings,
                          FilesRead &filesRead);

} // namespace kolma
