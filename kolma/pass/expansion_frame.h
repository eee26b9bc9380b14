// The expansions in progress, for the notes under a message raised inside
// them (shown by the gnu and SARIF forms):
//
//   a.mac:3: error: Syntax error [KOLMA-Error-240]      the call line
//   inc.mac:2: note: in macro 'INNER'                   INNER's body line
//   inc.mac:5: note: expanded from macro 'OUTER'        OUTER's line calling INNER
//
// Each nested level of the '?' pass (a macro call, a loop iteration) holds
// one frame while it runs, the innermost being the message manager's
// backtrace; the '#' pass reads its table of active macros. Nothing is computed
// until a message asks: a frame only points at what it will need.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostic.h"

namespace kolma {

class LineBuffer;
class SourceFile;
class SymbolTable;

class ExpansionFrame : public ExpansionBacktrace {
public:
  // Becomes the message manager's backtrace until destroyed.
  explicit ExpansionFrame(const ExpansionFrame *outer);
  ~ExpansionFrame() override;
  ExpansionFrame(const ExpansionFrame &) = delete;
  ExpansionFrame &operator=(const ExpansionFrame &) = delete;

  // One note per frame, innermost first.
  void appendNotes(std::vector<DiagnosticNote> &notes) const final;

  // Where a line of this frame's expansion comes from in a source file.
  virtual std::optional<DiagnosticLocation> placeOf(const LineBuffer &line) const = 0;
  // A loop's frame: a macro that runs a loop is the place of the loop ("in
  // macro"), one that calls a macro expands it ("expanded from macro").
  virtual bool isLoop() const { return false; }

protected:
  // Where the expansion is now, and what the note says; `inner` is the
  // frame running inside this one (null for the innermost).
  virtual std::optional<DiagnosticLocation> currentPlace() const = 0;
  virtual std::string describe(const ExpansionFrame *inner) const = 0;

  const ExpansionFrame *outer() const { return outer_; }

private:
  const ExpansionFrame *outer_;
  const ExpansionBacktrace *replaced_;
};

// Where a line read from a file stands there: its file and number (none for
// a generated line).
std::optional<DiagnosticLocation> placeInFile(const LineBuffer &line);

// A nested level of the '?' pass: its lines (as handed to the level) and the
// line it is at. A macro call's lines are the body's lines, the first at
// `bodyStart` in the defining file; a loop iteration's lines are copies of
// the loop's lines, whose places the enclosing frame (or the file) knows.
class LevelFrame final : public ExpansionFrame {
public:
  struct BodyStart {
    const SourceFile *file = nullptr;
    int32_t line = 0;
  };
  LevelFrame(const ExpansionFrame *outer, std::string_view name, BodyStart bodyStart,
             const std::vector<LineBuffer *> &lines, LineBuffer *const &currentLine);
  LevelFrame(const ExpansionFrame *outer, std::string_view loopKeyword,
             const std::vector<LineBuffer *> &loopLines, const std::vector<LineBuffer *> &lines,
             LineBuffer *const &currentLine);

  std::optional<DiagnosticLocation> placeOf(const LineBuffer &line) const override;
  bool isLoop() const override { return loop_; }

protected:
  std::optional<DiagnosticLocation> currentPlace() const override;
  std::string describe(const ExpansionFrame *inner) const override;

private:
  std::string_view name_; // outlives the frame (a symbol's name, a keyword)
  bool loop_;
  BodyStart bodyStart_;
  const std::vector<LineBuffer *> *loopLines_ = nullptr;
  const std::vector<LineBuffer *> &lines_;
  LineBuffer *const &currentLine_;
};

// The '#define' macros whose replacements are being rescanned, from the
// pass's table of active macros: a note per macro, innermost first, at its
// '#define' line. Serves a whole pass; nothing is kept per expansion.
class ActiveMacroBacktrace final : public ExpansionBacktrace {
public:
  explicit ActiveMacroBacktrace(const SymbolTable &activeMacros);
  ~ActiveMacroBacktrace() override;
  ActiveMacroBacktrace(const ActiveMacroBacktrace &) = delete;
  ActiveMacroBacktrace &operator=(const ActiveMacroBacktrace &) = delete;

  void appendNotes(std::vector<DiagnosticNote> &notes) const override;

private:
  const SymbolTable &activeMacros_;
  const ExpansionBacktrace *replaced_;
};

} // namespace kolma
