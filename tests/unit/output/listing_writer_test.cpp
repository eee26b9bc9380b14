// The list writer on hand-built texts: a history chain far deeper than any
// recursion could walk is listed oldest first, and a list that cannot be
// committed leaves nothing under its name. The layout itself is checked by
// the golden lists of the lit tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/files_read.h"
#include "output/listing_writer.h"
#include "text/text.h"
#include "text/text_test_support.h"

namespace kolma::test {
namespace {

class ListingWriterTest : public TextFixture {
protected:
  void SetUp() override {
    TextFixture::SetUp();
    // One folder per test: CTest runs the tests of this suite at once.
    folder = std::filesystem::path(::testing::TempDir()) /
             (std::string("listing_writer_test-") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    main = SourceFile::create("a.mac", 0);
    text.setMainFile(main);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    TextFixture::TearDown();
  }

  LineBuffer *line(int32_t depth, int32_t number, const std::string &code) {
    LineBuffer *made = LineBuffer::create(main, depth, number);
    made->setTokens(scanTokens(code, 0));
    return made;
  }

  // The files the run read: none.
  const FilesRead inputs{};

  std::string slurp(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  size_t folderEntries() const {
    const std::filesystem::directory_iterator entries(folder);
    return static_cast<size_t>(std::distance(begin(entries), end(entries)));
  }

  std::filesystem::path folder;
  SourceFile *main = nullptr;
  Text text;
};

TEST_F(ListingWriterTest, DeepHistoryChainIsListedOldestFirst) {
  constexpr int32_t kDepth = 200000;
  LineBuffer *newest = line(0, 1, "x0\n");
  for (int32_t depth = 1; depth <= kDepth; ++depth) {
    std::string code = std::to_string(depth);
    code.insert(0, 1, 'x');
    code += '\n';
    LineBuffer *next = line(depth % 3, 1, code);
    next->setHistoryLine(newest);
    newest = next;
  }
  newest->addNote("note\n");
  text.appendLines({newest});

  const std::filesystem::path name = folder / "a.med";
  ListingWriter writer(inputs, ReproducibleOutput::asIs());
  writer.open(name.string());
  writer.write(text);
  const std::string list = slurp(name);

  const size_t oldest = list.find("    1     x0\n");
  const size_t second = list.find("    1     > x1\n");
  const size_t last = list.find("    1     >> x200000\nnote\n");
  ASSERT_NE(oldest, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(oldest, second);
  EXPECT_LT(second, last);
  EXPECT_FALSE(std::filesystem::exists(folder / "a.med.part"));
}

// The part file goes when the list is never completed; an earlier list
// under the final name stays.
TEST_F(ListingWriterTest, UnfinishedListLeavesTheOldOne) {
  const std::filesystem::path name = folder / "a.med";
  std::ofstream(name) << "old\n";
  {
    ListingWriter writer(inputs, ReproducibleOutput::asIs());
    writer.open(name.string());
    EXPECT_EQ(folderEntries(), 2U); // a.med and the new file beside it
  }
  EXPECT_EQ(folderEntries(), 1U);
  EXPECT_EQ(slurp(name), "old\n");
}

TEST_F(ListingWriterTest, OpenFailureIsFatal006) {
  ListingWriter writer(inputs, ReproducibleOutput::asIs());
  EXPECT_TRUE(raises([&] { writer.open((folder / "missing" / "a.med").string()); },
                     MessageId::CannotOpenListFile));
  EXPECT_FALSE(writer.enabled());
}

} // namespace
} // namespace kolma::test
