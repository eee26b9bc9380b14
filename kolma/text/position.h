// Token positions and ranges of a Text that follow its edits, and the edit
// that a Text tells its listeners about.
#pragma once

#include <cstdint>

namespace kolma {

class Text;
class TextEdit;

// An observer of a Text: told about every replacement while registered.
// A listener unregisters itself when destroyed; copies are not registered.
class TextListener {
public:
  TextListener() = default;
  TextListener(const TextListener &) {}
  TextListener &operator=(const TextListener &) { return *this; }
  // Inline: positions and ranges are made and dropped by the million
  // (every edit's TextEdit holds six), nearly all never registered.
  virtual ~TextListener() {
    if (registeredText_ != nullptr)
      unregister();
  }

  virtual void update(const TextEdit &edit) = 0;
  virtual bool isValid() const = 0;

  // The Text this listener is registered with, or null.
  Text *registeredText() const { return registeredText_; }

private:
  friend class Text;
  void unregister();
  Text *registeredText_ = nullptr;
};

// A token position: line index and token index within the line.
class Position : public TextListener {
public:
  Position() = default;
  Position(int32_t line, int32_t column) : line(line), column(column) {}
  Position(const Position &other)
      : TextListener(), line(other.line), column(other.column), valid(other.valid) {}
  Position &operator=(const Position &other) {
    line = other.line;
    column = other.column;
    valid = other.valid;
    return *this;
  }

  void update(const TextEdit &edit) override;
  bool isValid() const override { return valid; }
  bool equals(const Position &other) const { return line == other.line && column == other.column; }
  bool greaterThan(const Position &other) const {
    return line > other.line || (line == other.line && column > other.column);
  }
  void invalidate() {
    line = -1;
    column = -1;
    valid = false;
  }

  friend bool operator==(const Position &a, const Position &b) { return a.equals(b); }
  friend bool operator<(const Position &a, const Position &b) { return b.greaterThan(a); }
  friend bool operator>(const Position &a, const Position &b) { return a.greaterThan(b); }
  friend bool operator<=(const Position &a, const Position &b) { return !a.greaterThan(b); }
  friend bool operator>=(const Position &a, const Position &b) { return !b.greaterThan(a); }

  int32_t line = -1;
  int32_t column = -1;
  bool valid = true;

private:
  friend class Range;
  // update() once it is known whether the position lies strictly inside
  // the edit's old range.
  void follow(const TextEdit &edit, bool inside);
};

// Two positions; `end` is exclusive.
class Range : public TextListener {
public:
  Range() = default;
  Range(int32_t startLine, int32_t startColumn, int32_t endLine, int32_t endColumn)
      : start(startLine, startColumn), end(endLine, endColumn) {}
  Range(const Position &start, const Position &end) : start(start), end(end) {}
  Range(const Range &other) : TextListener(), start(other.start), end(other.end) {}
  Range &operator=(const Range &other) {
    start = other.start;
    end = other.end;
    return *this;
  }

  // A range that only one of its ends lies strictly inside the edited range
  // overlaps it partially: an internal error.
  void update(const TextEdit &edit) override;
  bool isValid() const override { return start.valid && end.valid; }
  // The position is valid and lies strictly between start and end.
  bool containsStrictly(const Position &position) const;

  Position start;
  Position end;
};

// One replacement: the old range and the range the replacement occupies
// afterwards. Both start at the same position (internal error otherwise).
class TextEdit {
public:
  TextEdit(const Range &oldRange, const Range &newRange);
  const Range &oldRange() const { return oldRange_; }
  const Range &newRange() const { return newRange_; }

private:
  Range oldRange_;
  Range newRange_;
};

} // namespace kolma
