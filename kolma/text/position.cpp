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
  if (!valid)
    return;
  const Position &oldStart = edit.oldRange().start;
  const Position &oldEnd = edit.oldRange().end;
  const Position &newEnd = edit.newRange().end;
  if (*this > oldStart && *this < oldEnd) {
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
  // Ranges may contain an edited range or lie outside it, never overlap it
  // partially: the construct they designate would be cut in two.
  if (edit.oldRange().containsStrictly(start) != edit.oldRange().containsStrictly(end))
    raiseInternal(kModule, 1);
  start.update(edit);
  end.update(edit);
}

TextEdit::TextEdit(const Range &oldRange, const Range &newRange)
    : oldRange_(oldRange), newRange_(newRange) {
  if (!(oldRange.start == newRange.start))
    raiseInternal(kModule, 2);
}

} // namespace kolma
