#include "text/line_store.h"

#include <algorithm>
#include <cstring>

namespace kolma {

void LineStore::moveGap(size_t index) {
  LineBuffer **slots = slots_.data();
  if (index < gapStart_) {
    const size_t count = gapStart_ - index;
    // memmove, because source and target overlap when more lines move than the gap is wide.
    std::memmove(slots + gapEnd_ - count, slots + index, count * sizeof(LineBuffer *));
    gapStart_ -= count;
    gapEnd_ -= count;
  } else if (index > gapStart_) {
    const size_t count = index - gapStart_;
    std::memmove(slots + gapStart_, slots + gapEnd_, count * sizeof(LineBuffer *));
    gapStart_ += count;
    gapEnd_ += count;
  }
}

void LineStore::reserveGap(size_t needed) {
  if (gapSize() >= needed)
    return;
  const size_t lines = size();
  const size_t capacity = std::max(lines + needed, capacity_ + capacity_ / 2);
  std::vector<LineBuffer *> slots(capacity);
  const size_t tail = capacity_ - gapEnd_;
  if (gapStart_ > 0)
    std::memcpy(slots.data(), slots_.data(), gapStart_ * sizeof(LineBuffer *));
  if (tail > 0)
    std::memcpy(slots.data() + capacity - tail, slots_.data() + gapEnd_,
                tail * sizeof(LineBuffer *));
  slots_ = std::move(slots);
  gapEnd_ = capacity - tail;
  capacity_ = capacity;
}

void LineStore::splice(size_t index, size_t count, LineBuffer *const *lines, size_t lineCount) {
  // Lines exchanged one for one stay in place; only the difference moves
  // the gap.
  const size_t common = std::min(count, lineCount);
  for (size_t i = 0; i < common; ++i)
    set(index + i, lines[i]);
  if (count > common) {
    moveGap(index + count);
    gapStart_ -= count - common;
  } else if (lineCount > common) {
    const size_t extra = lineCount - common;
    reserveGap(extra);
    moveGap(index + common);
    std::memcpy(slots_.data() + gapStart_, lines + common, extra * sizeof(LineBuffer *));
    gapStart_ += extra;
  }
}

void LineStore::adopt(std::vector<LineBuffer *> &&lines) {
  if (size() != 0) {
    append(lines.data(), lines.size());
    return;
  }
  // The gap is what the vector has room for beyond the lines, up to an
  // eighth of them: the slots past that stay untouched memory (a vector that
  // doubled while the file was read has up to as many again).
  gapStart_ = lines.size();
  lines.resize(std::min(lines.capacity(), lines.size() + lines.size() / 8 + 1024));
  slots_ = std::move(lines);
  capacity_ = slots_.size();
  gapEnd_ = capacity_;
}

void LineStore::truncate(size_t count) {
  if (count >= size())
    return;
  moveGap(count);
  gapEnd_ = capacity_;
}

void LineStore::clear() {
  gapStart_ = 0;
  gapEnd_ = capacity_;
}

} // namespace kolma
