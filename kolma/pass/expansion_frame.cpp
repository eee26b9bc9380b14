#include "pass/expansion_frame.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "base/error.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "text/line.h"
#include "text/source_file.h"

namespace kolma {

ExpansionFrame::ExpansionFrame(const ExpansionFrame *outer)
    : outer_(outer), replaced_(messageManager().setBacktrace(this)) {}

ExpansionFrame::~ExpansionFrame() { messageManager().setBacktrace(replaced_); }

// The record made last still holds while the expansion is at the same line
// in the same outer expansions: the place comes from the line alone (lines
// live for the whole run, and a line of a level that runs is never handed
// back for reuse, so its address names it), the name and the kind are the
// frame's. The outer frames answer first, each as cheaply; one that has
// moved makes a new record, and so does every frame inside it.
ExpansionChain ExpansionFrame::capture() const {
  ExpansionChain outerRecord = outer_ != nullptr ? outer_->capture() : nullptr;
  const LineBuffer *line = currentLine();
  if (record_ != nullptr && line == recordLine_ && record_->outer == outerRecord)
    return record_;
  ExpansionRecord record;
  record.outer = std::move(outerRecord);
  if (line != nullptr)
    if (const std::optional<FramePlace> place = placeOf(*line)) {
      record.file = fileName(*place->file);
      record.line = place->line;
    }
  record.kind = isLoop() ? ExpansionRecord::Kind::Loop : ExpansionRecord::Kind::Macro;
  if (name_ == nullptr)
    name_ = internDiagnosticName(name());
  record.name = name_;
  record_ = std::make_shared<const ExpansionRecord>(std::move(record));
  recordLine_ = line;
  return record_;
}

const std::string *ExpansionFrame::fileName(const SourceFile &file) const {
  if (lastFile_ != &file) {
    lastFileName_ = internDiagnosticName(file.displayName());
    lastFile_ = &file;
  }
  return lastFileName_;
}

std::optional<FramePlace> placeInFile(const LineBuffer &line) {
  if (line.lineNumber() <= 0 || line.file() == nullptr)
    return std::nullopt;
  return FramePlace{line.file(), line.lineNumber()};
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
std::optional<FramePlace> LevelFrame::placeOf(const LineBuffer &line) const {
  constexpr int kMostSteps = 64;
  const LineBuffer *at = &line;
  for (int step = 0; at != nullptr && step < kMostSteps; ++step) {
    if (const std::optional<size_t> index = indexOf(at)) {
      if (!loop_) {
        if (bodyStart_.file == nullptr || bodyStart_.line <= 0)
          return std::nullopt;
        return FramePlace{bodyStart_.file, bodyStart_.line + static_cast<int32_t>(*index)};
      }
      if (*index >= loopLines_->size())
        return std::nullopt;
      const LineBuffer &source = *(*loopLines_)[*index];
      return outer() != nullptr ? outer()->placeOf(source) : placeInFile(source);
    }
    const LineList history = at->history();
    at = !history.empty() ? history.front() : at->origin();
  }
  return std::nullopt;
}

// A level may have hundreds of thousands of lines, each raising a message:
// a search among them all for every message would cost their square.
std::optional<size_t> LevelFrame::indexOf(const LineBuffer *line) const {
  const auto before = [](const std::pair<const LineBuffer *, size_t> &a,
                         const std::pair<const LineBuffer *, size_t> &b) {
    return std::less<const LineBuffer *>()(a.first, b.first) ||
           (a.first == b.first && a.second < b.second);
  };
  if (byAddress_.size() != lines_.size()) {
    byAddress_.clear();
    byAddress_.reserve(lines_.size());
    for (size_t index = 0; index < lines_.size(); ++index)
      byAddress_.emplace_back(lines_[index], index);
    std::sort(byAddress_.begin(), byAddress_.end(), before);
  }
  const auto found =
      std::lower_bound(byAddress_.begin(), byAddress_.end(), std::pair{line, size_t{0}}, before);
  if (found == byAddress_.end() || found->first != line)
    return std::nullopt;
  return found->second;
}

ActiveMacroBacktrace::ActiveMacroBacktrace(const SymbolTable &activeMacros)
    : activeMacros_(activeMacros), replaced_(messageManager().setBacktrace(this)) {}

ActiveMacroBacktrace::~ActiveMacroBacktrace() { messageManager().setBacktrace(replaced_); }

// The records made for the macros still active from the outermost on are
// kept (a symbol lives for the whole pass, so its address names it while
// its '#define' line is the same); those after the first change are made
// again.
ExpansionChain ActiveMacroBacktrace::capture() const {
  const std::vector<Symbol *> &order = activeMacros_.activationOrder();
  size_t kept = 0;
  for (; kept < made_.size() && kept < order.size(); ++kept) {
    const Made &made = made_[kept];
    const auto *macro = dynamic_cast<const PreprocessMacro *>(order[kept]);
    if (made.symbol != order[kept] || (macro != nullptr && (made.file != macro->definitionFile() ||
                                                            made.line != macro->definitionLine())))
      break;
  }
  made_.resize(kept);
  for (size_t at = kept; at < order.size(); ++at) {
    ExpansionChain outer = at > 0 ? made_[at - 1].record : nullptr;
    const auto *macro = dynamic_cast<const PreprocessMacro *>(order[at]);
    if (macro == nullptr) {
      made_.push_back({order[at], nullptr, 0, std::move(outer)});
      continue;
    }
    ExpansionRecord record;
    record.outer = std::move(outer);
    if (macro->definitionFile() != nullptr && macro->definitionLine() > 0) {
      record.file = internDiagnosticName(macro->definitionFile()->displayName());
      record.line = macro->definitionLine();
    }
    record.name = internDiagnosticName(macro->getName());
    made_.push_back({order[at], macro->definitionFile(), macro->definitionLine(),
                     std::make_shared<const ExpansionRecord>(std::move(record))});
  }
  return made_.empty() ? nullptr : made_.back().record;
}

} // namespace kolma
