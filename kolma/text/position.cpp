// Positions and ranges that follow the edits of a Text.
//
// An edit replaces [os, oe) by [os, ne). A position strictly inside the old
// range no longer designates anything and becomes invalid; a position at or
// after oe keeps designating the same token, which now lies after ne (on
// oe's line the column shifts, on later lines only the line index); a
// position at or before os is untouched. So with (2, 3)..(2, 5) replaced by
// (2, 3)..(2, 4): (2, 7) -> (2, 6), (3, 1) stays, (2, 4) becomes invalid.
#include "text/position.h"
#include "base/error.h"

#include "text/text.h"

namespace kolma {

namespace {
constexpr std::string_view kModule = "position";
}

void TextListener::unregister() { registeredText_->removeListener(this); }

void Position::update(const TextEdit &edit) {
  follow(edit, *this > edit.oldRange().start && *this < edit.oldRange().end);
}

void Position::follow(const TextEdit &edit, bool inside) {
  if (!valid)
    return;
  const Position &oldEnd = edit.oldRange().end;
  const Position &newEnd = edit.newRange().end;
  if (inside) {
    invalidate();
    return;
  }
  if (*this >= oldEnd) {
    if (line > oldEnd.line) {
      line += newEnd.line - oldEnd.line;
    } else {
      line = newEnd.line;
      column += newEnd.column - oldEnd.column;
    }
  }
}

bool Range::containsStrictly(const Position &position) const {
  return position.valid && position.line >= 0 && position.column >= 0 && position > start &&
         position < end;
}

void Range::update(const TextEdit &edit) {
  // Where each end lies against the old range, found once for the check
  // and the update (every edit updates every reader's range).
  const Range &old = edit.oldRange();
  const bool startInside = start > old.start && start < old.end;
  const bool endInside = end > old.start && end < old.end;
  // containsStrictly() of each end, from what was found.
  auto strictly = [](const Position &position, bool inside) {
    return inside && position.valid && position.line >= 0 && position.column >= 0;
  };
  // Ranges may contain an edited range or lie outside it, never overlap it
  // partially: the construct they designate would be cut in two.
  if (strictly(start, startInside) != strictly(end, endInside))
    raiseInternal(kModule, 1);
  start.follow(edit, startInside);
  end.follow(edit, endInside);
}

TextEdit::TextEdit(const Range &oldRange, const Range &newRange)
    : oldRange_(oldRange), newRange_(newRange) {
  if (!(oldRange.start == newRange.start))
    raiseInternal(kModule, 2);
}

} // namespace kolma
