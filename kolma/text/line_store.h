// The line vector of a Text as a gap buffer: the lines before the editing
// point at the front of one array, the lines after it at the back, and the
// free slots in between. The passes walk the text from front to back and
// edit next to their reader, so moving the gap to an edit costs little and an
// edit costs time proportional to its own size, not to the size of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kolma {

class LineBuffer;

class LineStore {
public:
  LineStore() = default;
  LineStore(const LineStore &) = delete;
  LineStore &operator=(const LineStore &) = delete;

  size_t size() const { return capacity_ - gapSize(); }
  LineBuffer *at(size_t index) const {
    return index < gapStart_ ? slots_[index] : slots_[index + gapSize()];
  }
  void set(size_t index, LineBuffer *line) {
    (index < gapStart_ ? slots_[index] : slots_[index + gapSize()]) = line;
  }
  // Replaces `count` lines at `index` by `lines`.
  void splice(size_t index, size_t count, LineBuffer *const *lines, size_t lineCount);
  void append(LineBuffer *const *lines, size_t lineCount) { splice(size(), 0, lines, lineCount); }
  // Takes the vector's storage as the whole store when the store is empty
  // (no copy of a freshly read file); appends otherwise.
  void adopt(std::vector<LineBuffer *> &&lines);
  // Appends every line, in order, to `lines` (two block copies).
  void appendTo(std::vector<LineBuffer *> &lines) const {
    lines.insert(lines.end(), slots_.begin(),
                 slots_.begin() + static_cast<std::ptrdiff_t>(gapStart_));
    lines.insert(lines.end(), slots_.begin() + static_cast<std::ptrdiff_t>(gapEnd_),
                 slots_.begin() + static_cast<std::ptrdiff_t>(capacity_));
  }
  void truncate(size_t count);
  void clear();

private:
  size_t gapSize() const { return gapEnd_ - gapStart_; }
  void moveGap(size_t index);
  void reserveGap(size_t needed);

  std::vector<LineBuffer *> slots_;
  size_t capacity_ = 0;
  size_t gapStart_ = 0;
  size_t gapEnd_ = 0;
};

} // namespace kolma
