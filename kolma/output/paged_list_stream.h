// The list file's pages: a stream that counts the lines it writes, starts a
// new page (form feed and a two-line page header) when a page is full, and
// breaks lines that reach the page width.
#pragma once

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

namespace kolma {

class PagedListStream {
public:
  // No paging and no wrapping: the largest 32-bit value for either size.
  static constexpr int32_t kUnlimited = std::numeric_limits<int32_t>::max();

  // Writes to `out`; the file name and date head every page.
  PagedListStream(std::ostream &out, std::string fileName, std::string date);
  PagedListStream(const PagedListStream &) = delete;
  PagedListStream &operator=(const PagedListStream &) = delete;

  // Set before the first page.
  void setPageLines(int32_t lines) { pageLines_ = lines; }
  void setPageWidth(int32_t width) { pageWidth_ = width; }

  // A form feed (when asked), then "Page N" and the date with the file name.
  // The two header lines are not counted in the page.
  void newPage(bool withFormFeed);
  // Writes the text as one block: its lines are counted and broken at the
  // page width, and a text that does not end with a line feed gets one. An
  // empty text writes nothing.
  void writeBlock(std::string_view text) {
    write(text);
    endBlock();
  }
  // A block written in parts: write() each part, then endBlock().
  void write(std::string_view text);
  // Ends the block with a line feed unless its last character was one.
  void endBlock();
  // Writes the text as it is, outside the page count.
  void writeDirect(std::string_view text) { out_.write(text.data(), size(text)); }

  int32_t pageNumber() const { return pageNumber_; }

private:
  static std::streamsize size(std::string_view text) {
    return static_cast<std::streamsize>(text.size());
  }
  // A line feed that ends a counted line; a full page starts the next one.
  void endLine();

  std::ostream &out_;
  int32_t pageLines_ = kUnlimited;
  int32_t pageWidth_ = kUnlimited;
  std::string fileName_;
  std::string date_;
  int32_t pageNumber_ = 0;
  int32_t lineInPage_ = 0;
  int32_t column_ = 0;
  // Whether the current block has text after its last line feed.
  bool openLine_ = false;
};

} // namespace kolma
