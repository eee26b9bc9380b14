// The list file: the command line and the option messages, every line of
// the text store with the lines it was made from and the messages under it,
// the macro definitions per source file, the include tree and the message
// totals, on paged lines. It is written at the end of the run, also after a
// failed pass, from whatever the text store then holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "base/reproducible.h"

#include "output/paged_list_stream.h"
#include "output/writer.h"

namespace kolma {

class LineBuffer;
class SourceFile;

// What the command line decides about the list's layout and header.
struct ListingLayout {
  // Lines per page and characters per line (1 to 65,535), or unlimited.
  int32_t pageLines = PagedListStream::kUnlimited;
  int32_t pageWidth = PagedListStream::kUnlimited;
  // The command line as the header shows it (option-file words in
  // parentheses).
  std::string runtimeText;
};

class ListingWriter : public Writer {
public:
  // `inputs`: the files the run read (see OutputFile); `names`: how paths
  // and the date are written.
  ListingWriter(const FilesRead &inputs, const ReproducibleOutput &names);
  ~ListingWriter() override;

  void setLayout(ListingLayout layout) { layout_ = std::move(layout); }
  // Creates the list file (beside its final name until it is complete) and
  // takes the date for the page headers. A name over 259 characters or a
  // file that cannot be created raises Fatal 006.
  void open(const std::string &name) override;
  // Writes the whole list and gives the file its name. A failed write,
  // close or rename raises Fatal 006 and leaves no list file behind.
  void write(Text &text) override;

  // The messages shown in the header.
  void setMessageText(std::string text) { messageText_ = std::move(text); }
  void appendMessageText(const std::string &text) { messageText_ += text; }
  bool enabled() const { return enabled_; }
  // Drops the list unwritten (an earlier file of its name stays).
  void abandon() {
    file_.abandon();
    enabled_ = false;
  }

private:
  // The list entry of a line: the entries of the lines it replaced (each
  // with its own history first), its prefix and text, its messages.
  void writeEntry(PagedListStream &pages, const LineBuffer &line);
  void writeDefinitions(PagedListStream &pages, const SourceFile &main);
  void writeIncludeTree(PagedListStream &pages, const SourceFile &main);

  const ReproducibleOutput &names_;
  OutputFile file_;
  std::string fileName_;
  std::string date_;
  std::string messageText_;
  ListingLayout layout_;
  bool enabled_ = false;
  // The text of one entry and the walk through its history, reused.
  struct HistoryStep {
    const LineBuffer *line;
    size_t nextHistory;
  };
  std::string scratch_;
  std::vector<HistoryStep> steps_;
};

} // namespace kolma
