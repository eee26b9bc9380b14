#include "output/paged_list_stream.h"

#include <algorithm>

namespace kolma {

PagedListStream::PagedListStream(std::ostream &out, std::string fileName, std::string date)
    : out_(out), fileName_(std::move(fileName)), date_(std::move(date)) {}

void PagedListStream::newPage(bool withFormFeed) {
  if (withFormFeed)
    out_.put('\f');
  ++pageNumber_;
  lineInPage_ = 0;
  column_ = 0;
  out_ << "Page " << pageNumber_ << "\n" << date_ << "  " << fileName_ << "\n";
}

void PagedListStream::endLine() {
  out_.put('\n');
  ++lineInPage_;
  if (lineInPage_ >= pageLines_)
    newPage(true);
  else
    column_ = 0;
}

// The text goes out in runs: each piece between line feeds is written in
// slices that fill the rest of the current line, so the common case (no
// wrapping) is one write per line.
void PagedListStream::write(std::string_view text) {
  if (text.empty())
    return;
  openLine_ = text.back() != '\n';
  // One page of unlimited width: nothing to count.
  if (pageLines_ == kUnlimited && pageWidth_ == kUnlimited) {
    writeDirect(text);
    return;
  }
  size_t at = 0;
  while (at < text.size()) {
    const size_t lineFeed = text.find('\n', at);
    const size_t pieceEnd = lineFeed == std::string_view::npos ? text.size() : lineFeed;
    while (at < pieceEnd) {
      if (column_ >= pageWidth_)
        endLine();
      const size_t room = static_cast<size_t>(pageWidth_ - column_);
      const size_t count = std::min(room, pieceEnd - at);
      out_.write(text.data() + at, static_cast<std::streamsize>(count));
      column_ += static_cast<int32_t>(count);
      at += count;
    }
    if (lineFeed == std::string_view::npos)
      break;
    endLine();
    at = lineFeed + 1;
  }
}

void PagedListStream::endBlock() {
  if (openLine_)
    endLine();
  openLine_ = false;
}

} // namespace kolma
