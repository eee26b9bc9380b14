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
//
// What a message keeps is a chain of shared records (base/diagnostic.h),
// never a copy of the notes. Each frame keeps the record it made last and
// the line it was at then; while the line stays the same, every message
// raised there or in the levels below it shares that record. So a level
// calling INNER 8 times makes one record per call line for all the
// messages of the calls, and a message costs at most one record, not one
// note per open level. Finding a line's place takes a binary search in a
// table of the level's lines, made the first time a message asks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/diagnostic.h"

namespace kolma {

class LineBuffer;
class SourceFile;
class Symbol;
class SymbolTable;

// A place in a source file: the file and a line number in it.
struct FramePlace {
  const SourceFile *file = nullptr;
  int32_t line = 0;
};

class ExpansionFrame : public ExpansionBacktrace {
public:
  // Becomes the message manager's backtrace until destroyed.
  explicit ExpansionFrame(const ExpansionFrame *outer);
  ~ExpansionFrame() override;
  ExpansionFrame(const ExpansionFrame &) = delete;
  ExpansionFrame &operator=(const ExpansionFrame &) = delete;

  // The records of this frame and the frames around it, innermost first.
  ExpansionChain capture() const final;

  // Where a line of this frame's expansion comes from in a source file.
  virtual std::optional<FramePlace> placeOf(const LineBuffer &line) const = 0;
  // A loop's frame: a macro that runs a loop is the place of the loop ("in
  // macro"), one that calls a macro expands it ("expanded from macro").
  virtual bool isLoop() const { return false; }

protected:
  // The line the expansion is at now (null before its first line), and the
  // macro's name or the loop's keyword.
  virtual const LineBuffer *currentLine() const = 0;
  virtual std::string_view name() const = 0;

  const ExpansionFrame *outer() const { return outer_; }

private:
  // The shown name of a file, interned, the last one remembered.
  const std::string *fileName(const SourceFile &file) const;

  const ExpansionFrame *outer_;
  const ExpansionBacktrace *replaced_;
  // The record made last, for the line the expansion was at then.
  mutable ExpansionChain record_;
  mutable const LineBuffer *recordLine_ = nullptr;
  mutable const std::string *name_ = nullptr;
  mutable const SourceFile *lastFile_ = nullptr;
  mutable const std::string *lastFileName_ = nullptr;
};

// Where a line read from a file stands there: its file and number (none for
// a generated line).
std::optional<FramePlace> placeInFile(const LineBuffer &line);

// A nested level of the '?' pass: its lines (as handed to the level) and the
// line it is at. A macro call's lines are the body's lines, the first at
// `bodyStart` in the defining file; a loop iteration's lines are copies of
// the loop's lines, whose places the enclosing frame (or the file) knows.
// The lines handed to the level do not change while it runs.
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

  std::optional<FramePlace> placeOf(const LineBuffer &line) const override;
  bool isLoop() const override { return loop_; }

protected:
  const LineBuffer *currentLine() const override { return currentLine_; }
  std::string_view name() const override { return name_; }

private:
  // The index of one of the level's lines among them (the first, should a
  // line be there twice); none for a line that is not one of them.
  std::optional<size_t> indexOf(const LineBuffer *line) const;

  std::string_view name_; // outlives the frame (a symbol's name, a keyword)
  bool loop_;
  BodyStart bodyStart_;
  const std::vector<LineBuffer *> *loopLines_ = nullptr;
  const std::vector<LineBuffer *> &lines_;
  LineBuffer *const &currentLine_;
  // The level's lines with their indices, by address; made on first use.
  mutable std::vector<std::pair<const LineBuffer *, size_t>> byAddress_;
};

// The '#define' macros whose replacements are being rescanned, from the
// pass's table of active macros: a record per macro, innermost first, at its
// '#define' line. Serves a whole pass; the records of the macros that stay
// active are kept, so that the messages raised under them share them.
class ActiveMacroBacktrace final : public ExpansionBacktrace {
public:
  explicit ActiveMacroBacktrace(const SymbolTable &activeMacros);
  ~ActiveMacroBacktrace() override;
  ActiveMacroBacktrace(const ActiveMacroBacktrace &) = delete;
  ActiveMacroBacktrace &operator=(const ActiveMacroBacktrace &) = delete;

  ExpansionChain capture() const override;

private:
  // The record of one macro of the activation order, as it was when made;
  // a symbol that is no '#define' macro adds no record (`record` is then
  // the one of the macros before it).
  struct Made {
    const Symbol *symbol;
    const SourceFile *file;
    int32_t line;
    ExpansionChain record;
  };

  const SymbolTable &activeMacros_;
  const ExpansionBacktrace *replaced_;
  mutable std::vector<Made> made_;
};

} // namespace kolma
