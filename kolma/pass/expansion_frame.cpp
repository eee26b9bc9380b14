#include "pass/expansion_frame.h"

#include "base/error.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "text/line.h"
#include "text/source_file.h"

namespace kolma {

ExpansionFrame::ExpansionFrame(const ExpansionFrame *outer)
    : outer_(outer), replaced_(messageManager().setBacktrace(this)) {}

ExpansionFrame::~ExpansionFrame() { messageManager().setBacktrace(replaced_); }

void ExpansionFrame::appendNotes(std::vector<DiagnosticNote> &notes) const {
  const ExpansionFrame *inner = nullptr;
  for (const ExpansionFrame *frame = this; frame != nullptr; frame = frame->outer_) {
    notes.push_back({frame->currentPlace(), frame->describe(inner)});
    inner = frame;
  }
}

std::optional<DiagnosticLocation> placeInFile(const LineBuffer &line) {
  if (line.lineNumber() <= 0 || line.file() == nullptr)
    return std::nullopt;
  return DiagnosticLocation{line.file()->displayName(), line.lineNumber()};
}

LevelFrame::LevelFrame(const ExpansionFrame *outer, std::string_view name, BodyStart bodyStart,
                       const std::vector<LineBuffer *> &lines, LineBuffer *const &currentLine)
    : ExpansionFrame(outer), name_(name), loop_(false), bodyStart_(bodyStart), lines_(lines),
      currentLine_(currentLine) {}

LevelFrame::LevelFrame(const ExpansionFrame *outer, std::string_view loopKeyword,
                       const std::vector<LineBuffer *> &loopLines,
                       const std::vector<LineBuffer *> &lines, LineBuffer *const &currentLine)
    : ExpansionFrame(outer), name_(loopKeyword), loop_(true), loopLines_(&loopLines), lines_(lines),
      currentLine_(currentLine) {}

// The line is one of the level's lines, or was made from one by edits (its
// history) or copies (its origin): followed back, a bounded number of
// steps, to the level's line it started as.
std::optional<DiagnosticLocation> LevelFrame::placeOf(const LineBuffer &line) const {
  constexpr int kMostSteps = 64;
  const LineBuffer *at = &line;
  for (int step = 0; at != nullptr && step < kMostSteps; ++step) {
    for (size_t index = 0; index < lines_.size(); ++index) {
      if (lines_[index] != at)
        continue;
      if (!loop_) {
        if (bodyStart_.file == nullptr || bodyStart_.line <= 0)
          return std::nullopt;
        return DiagnosticLocation{bodyStart_.file->displayName(),
                                  bodyStart_.line + static_cast<int32_t>(index)};
      }
      if (index >= loopLines_->size())
        return std::nullopt;
      const LineBuffer &source = *(*loopLines_)[index];
      return outer() != nullptr ? outer()->placeOf(source) : placeInFile(source);
    }
    const LineList history = at->history();
    at = !history.empty() ? history.front() : at->origin();
  }
  return std::nullopt;
}

std::optional<DiagnosticLocation> LevelFrame::currentPlace() const {
  if (currentLine_ == nullptr)
    return std::nullopt;
  return placeOf(*currentLine_);
}

std::string LevelFrame::describe(const ExpansionFrame *inner) const {
  const std::string name(name_);
  if (loop_)
    return "in '" + name + "' loop";
  const bool callsMacro = inner != nullptr && !inner->isLoop();
  return (callsMacro ? "expanded from macro '" : "in macro '") + name + "'";
}

ActiveMacroBacktrace::ActiveMacroBacktrace(const SymbolTable &activeMacros)
    : activeMacros_(activeMacros), replaced_(messageManager().setBacktrace(this)) {}

ActiveMacroBacktrace::~ActiveMacroBacktrace() { messageManager().setBacktrace(replaced_); }

void ActiveMacroBacktrace::appendNotes(std::vector<DiagnosticNote> &notes) const {
  const std::vector<Symbol *> &order = activeMacros_.activationOrder();
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    const auto *macro = dynamic_cast<const PreprocessMacro *>(*at);
    if (macro == nullptr)
      continue;
    std::optional<DiagnosticLocation> place;
    if (macro->definitionFile() != nullptr && macro->definitionLine() > 0)
      place = DiagnosticLocation{macro->definitionFile()->displayName(), macro->definitionLine()};
    notes.push_back(
        {std::move(place),
         (at == order.rbegin() ? "in macro '" : "expanded from macro '") + macro->getName() + "'"});
  }
}

} // namespace kolma
