// The list file's sections, in order: the header (title, notice, the command
// line, the option messages), the source lines each with its expansion
// history and messages, the macro definitions per source file, the include
// tree, the message totals, and "List file end." outside the page count.
#include "output/listing_writer.h"

#include <utility>
#include <vector>

#include "base/banner.h"
#include "base/codes.h"
#include "base/error.h"
#include "base/platform.h"
#include "base/reproducible.h"
#include "text/text.h"

namespace kolma {

ListingWriter::ListingWriter(const FilesRead &inputs, const ReproducibleOutput &names)
    : names_(names), file_(inputs) {}
ListingWriter::~ListingWriter() = default;

void ListingWriter::open(const std::string &name) {
  fileName_ = name;
  file_.openOrRaise(name, MessageId::CannotOpenListFile);
  date_ = names_.outputDateText();
  enabled_ = true;
}

void ListingWriter::write(Text &text) {
  PagedListStream pages(file_.stream(), names_.outputPath(fileName_), date_);
  pages.setPageLines(layout_.pageLines);
  pages.setPageWidth(layout_.pageWidth);
  pages.newPage(false);

  pages.writeBlock(kBannerTitle);
  pages.writeBlock(kBannerNotice);
  pages.writeBlock("Runtime Option : " + names_.outputPathsInText(layout_.runtimeText));
  pages.writeBlock("\n");
  if (!messageText_.empty()) {
    pages.writeBlock(messageText_);
    pages.writeBlock("\n");
  }

  pages.writeBlock("Line      Source Statement");
  for (int32_t index = 0; index < text.lineCount(); ++index)
    writeEntry(pages, *text.lineAt(index));
  pages.writeBlock("\n");

  pages.writeBlock("Macro Definition List");
  pages.writeBlock("---------------------");
  if (const SourceFile *main = text.mainFile(); main != nullptr)
    writeDefinitions(pages, *main);
  else
    pages.writeBlock("\n");

  pages.writeBlock("Include relation");
  pages.writeBlock("----------------");
  if (const SourceFile *main = text.mainFile(); main != nullptr)
    writeIncludeTree(pages, *main);
  pages.writeBlock("\n");

  const MessageManager &manager = messageManager();
  pages.writeBlock("Messages");
  pages.writeBlock("--------");
  pages.writeBlock("Total number of warning is " + std::to_string(manager.warningCount()) +
                   ".\nTotal number of error is " + std::to_string(manager.errorCount()) + ".\n");
  pages.writeBlock("\n");

  pages.writeDirect("List file end.\n");
  file_.commitOrRaise(MessageId::CannotOpenListFile);
}

// Histories are walked with a stack of their own rather than by recursion:
// a line edited many times over has a history chain as long as its edits.
// The whole entry is one block.
void ListingWriter::writeEntry(PagedListStream &pages, const LineBuffer &line) {
  if (line.history().empty() && line.notes().empty()) {
    scratch_.clear();
    line.appendListingPrefix(scratch_);
    line.appendText(scratch_);
    pages.writeBlock(scratch_);
    return;
  }
  steps_.clear();
  steps_.push_back({&line, 0});
  scratch_.clear();
  while (!steps_.empty()) {
    HistoryStep &step = steps_.back();
    const LineList history = step.line->history();
    if (step.nextHistory < history.size()) {
      const LineBuffer *older = history[step.nextHistory++];
      steps_.push_back({older, 0});
      continue;
    }
    const LineBuffer &listed = *step.line;
    steps_.pop_back();
    listed.appendListingPrefix(scratch_);
    listed.appendText(scratch_);
    for (const std::string &note : listed.notes())
      scratch_ += note;
  }
  pages.writeBlock(scratch_);
}

// Each file after the files it includes, in inclusion order; files that
// define nothing are left out.
void ListingWriter::writeDefinitions(PagedListStream &pages, const SourceFile &main) {
  std::vector<const SourceFile *> order;
  struct Step {
    const SourceFile *file;
    size_t nextChild;
  };
  std::vector<Step> steps{{&main, 0}};
  while (!steps.empty()) {
    Step &step = steps.back();
    if (step.nextChild < step.file->children().size()) {
      const SourceFile *child = step.file->children()[step.nextChild++];
      steps.push_back({child, 0});
      continue;
    }
    if (!step.file->listedLines().empty())
      order.push_back(step.file);
    steps.pop_back();
  }
  if (order.empty()) {
    pages.writeBlock("\n");
    return;
  }
  for (const SourceFile *file : order) {
    pages.write("File Name    : " + names_.outputPath(file->name()) +
                "\n\nLine      Source Statement\n");
    for (const LineBuffer *line : file->listedLines()) {
      scratch_.clear();
      line->appendListingPrefix(scratch_);
      line->appendText(scratch_);
      pages.write(scratch_);
    }
    pages.write("\n");
  }
  pages.endBlock();
}

void ListingWriter::writeIncludeTree(PagedListStream &pages, const SourceFile &main) {
  struct Step {
    const SourceFile *file;
    size_t depth;
  };
  std::vector<Step> pending{{&main, 0}};
  std::string tree;
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    tree.append(4 * step.depth, ' ');
    tree += names_.outputPath(step.file->name());
    tree += '\n';
    const std::vector<SourceFile *> &children = step.file->children();
    for (size_t i = children.size(); i > 0; --i)
      pending.push_back({children[i - 1], step.depth + 1});
  }
  pages.writeBlock(tree);
}

} // namespace kolma
