// Paging and wrapping of the list file: where page headers and form feeds
// go, how lines are broken at the width, and how a block is ended.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/paged_list_stream.h"

namespace kolma::test {
namespace {

struct PagingCase {
  const char *name;
  int32_t pageLines;
  int32_t pageWidth;
  std::vector<std::string> blocks;
  std::string expected; // after the first page's header
};

// gtest shows a case by its name, not as a dump of its bytes.
void PrintTo(const PagingCase &c, std::ostream *os) { *os << c.name; }

std::string header(int page, bool formFeed) {
  return std::string(formFeed ? "\f" : "") + "Page " + std::to_string(page) + "\nDATE  x.med\n";
}

class PagingTest : public ::testing::TestWithParam<PagingCase> {};

TEST_P(PagingTest, WritesPagesAndLines) {
  const PagingCase &c = GetParam();
  std::ostringstream out;
  PagedListStream pages(out, "x.med", "DATE");
  pages.setPageLines(c.pageLines);
  pages.setPageWidth(c.pageWidth);
  pages.newPage(false);
  for (const std::string &block : c.blocks)
    pages.writeBlock(block);
  EXPECT_EQ(out.str(), header(1, false) + c.expected);
}

constexpr int32_t kNone = PagedListStream::kUnlimited;

INSTANTIATE_TEST_SUITE_P(
    Cases, PagingTest,
    ::testing::Values(
        PagingCase{"UnlimitedIsOnePage", kNone, kNone, {"a\nb\nc\nd\n", "e"}, "a\nb\nc\nd\ne\n"},
        // The page that the third line fills is followed at once by the
        // next header, also when nothing more comes.
        PagingCase{"ThreeLinesPerPage",
                   3,
                   kNone,
                   {"1\n2\n", "3", "4\n5\n6\n"},
                   "1\n2\n3\n" + header(2, true) + "4\n5\n6\n" + header(3, true)},
        PagingCase{"OneLinePerPage", 1, kNone, {"a"}, "a\n" + header(2, true)},
        // 25 characters at width 10: two full lines and the rest; a line
        // feed resets the column.
        PagingCase{"WrapsAtTheWidth",
                   kNone,
                   10,
                   {"abcdefghijKLMNOPQRSTuvwxy\n12345\n1234567890\n"},
                   "abcdefghij\nKLMNOPQRST\nuvwxy\n12345\n1234567890\n"},
        // Exactly the width, then a line feed: no empty line between.
        PagingCase{"FullLineThenLineFeed", kNone, 4, {"abcd", "ef"}, "abcd\nef\n"},
        // Broken lines count towards the page.
        PagingCase{
            "WrappedLinesArePaged", 2, 3, {"abcdefg"}, "abc\ndef\n" + header(2, true) + "g\n"},
        PagingCase{"EmptyBlockWritesNothing", 2, kNone, {"", "a", ""}, "a\n"},
        PagingCase{"LineFeedBlockIsAnEmptyLine", kNone, kNone, {"a", "\n", "b"}, "a\n\nb\n"}),
    [](const ::testing::TestParamInfo<PagingCase> &info) { return info.param.name; });

// A block written in parts is ended once, after its last part.
TEST(PagedListStreamTest, BlockInPartsEndsOnce) {
  std::ostringstream out;
  PagedListStream pages(out, "x.med", "DATE");
  pages.newPage(false);
  pages.write("ab");
  pages.write("c\nd");
  pages.endBlock();
  pages.write("e\n");
  pages.endBlock();
  pages.writeDirect("end\n");
  EXPECT_EQ(out.str(), header(1, false) + "abc\nd\ne\nend\n");
  EXPECT_EQ(pages.pageNumber(), 1);
}

} // namespace
} // namespace kolma::test
