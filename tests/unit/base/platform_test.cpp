#include "base/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <sys/stat.h>

#include "support/test_support.h"

namespace kolma {
namespace {

TEST(Platform, FullPath) {
  const std::string directory = platform::currentDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(platform::fullPath("/abs/a.s"), "/abs/a.s");
  EXPECT_EQ(platform::fullPath("sub/a.s"), directory + "/sub/a.s");
  // The backslash is an ordinary character here: it neither separates directories nor makes a path
  // absolute.
  EXPECT_EQ(platform::fullPath("sub\\a.s"), directory + "/sub\\a.s");
  EXPECT_TRUE(platform::isAbsolutePath("/x"));
  EXPECT_FALSE(platform::isAbsolutePath("x/y"));
  EXPECT_FALSE(platform::isAbsolutePath("\\x"));
  EXPECT_FALSE(platform::isAbsolutePath(""));
}

TEST(Platform, ReadTextFileJoinsCarriageReturnLineFeed) {
  test::ScratchDirectory scratch;
  // The length is passed because the text contains a null character, which would otherwise end it
  // early.
  const std::string name = scratch.write("t.txt", std::string("a\r\nb\rc\r\r\nd\0e\r", 13));
  // A carriage return is dropped just when a line feed follows directly. Thus "\r\r\n" keeps its
  // first one, the lone ones after b and e stay, and 13 bytes become 11.
  EXPECT_EQ(platform::readTextFile(name), std::string("a\nb\rc\r\nd\0e\r", 11));
  EXPECT_EQ(platform::readTextFile(scratch.write("empty", "")), "");
  EXPECT_EQ(platform::readTextFile(scratch.file("missing")), std::nullopt);
  // A directory is refused like a missing file.
  EXPECT_EQ(platform::readTextFile(scratch.path()), std::nullopt);
  EXPECT_TRUE(platform::isReadableFile(name));
  EXPECT_FALSE(platform::isReadableFile(scratch.path()));
  EXPECT_FALSE(platform::isReadableFile(scratch.file("missing")));
}

TEST(Platform, SameExistingFile) {
  test::ScratchDirectory scratch;
  const std::string a = scratch.write("a", "x");
  const std::string b = scratch.write("b", "x");
  std::filesystem::create_hard_link(a, scratch.file("hard"));
  std::filesystem::create_symlink(a, scratch.file("soft"));
  EXPECT_TRUE(platform::sameExistingFile(a, a));
  EXPECT_TRUE(platform::sameExistingFile(a, scratch.path() + "/./a"));
  EXPECT_TRUE(platform::sameExistingFile(a, scratch.file("hard")));
  EXPECT_TRUE(platform::sameExistingFile(scratch.file("soft"), a));
  EXPECT_FALSE(platform::sameExistingFile(a, b));
  // Equal names are not enough: the file has to exist.
  EXPECT_FALSE(platform::sameExistingFile(scratch.file("none"), scratch.file("none")));
  EXPECT_FALSE(platform::sameExistingFile("", ""));
  EXPECT_TRUE(platform::fileExists(a));
  EXPECT_FALSE(platform::fileExists(scratch.file("none")));
}

// Only the name's own last part counts: a link, a dangling one too, is a
// link; a file reached through a linked folder is not.
TEST(Platform, SymbolicLinkIsTheNameItself) {
  test::ScratchDirectory scratch;
  const std::string file = scratch.write("file", "x");
  std::filesystem::create_symlink(file, scratch.file("link"));
  std::filesystem::create_symlink(scratch.file("missing"), scratch.file("dangling"));
  std::filesystem::create_directory_symlink(scratch.path(), scratch.file("folder"));
  EXPECT_TRUE(platform::isSymbolicLink(scratch.file("link")));
  EXPECT_TRUE(platform::isSymbolicLink(scratch.file("dangling")));
  EXPECT_TRUE(platform::isSymbolicLink(scratch.file("folder/link")));
  EXPECT_FALSE(platform::isSymbolicLink(file));
  EXPECT_FALSE(platform::isSymbolicLink(scratch.file("folder/file")));
  EXPECT_FALSE(platform::isSymbolicLink(scratch.file("missing")));
  EXPECT_FALSE(platform::isSymbolicLink(""));
}

// Names of a file that does not exist yet resolve to one path: the folder
// as the file system resolves it (links, "." and ".."), then the last name.
TEST(Platform, ResolvedPathOfSpellings) {
  test::ScratchDirectory scratch;
  std::filesystem::create_directory(scratch.file("sub"));
  std::filesystem::create_directory_symlink(scratch.file("sub"), scratch.file("alias"));
  const std::string expected = std::filesystem::canonical(scratch.path()).string() + "/sub/x.asm";
  for (const std::string &spelling :
       {scratch.file("sub/x.asm"), scratch.file("sub/./x.asm"), scratch.file("sub/../sub/x.asm"),
        scratch.file("alias/x.asm"), scratch.path() + "//sub//x.asm"})
    EXPECT_EQ(platform::resolvedPath(spelling), expected) << spelling;
  // A folder that does not exist: the normalized path.
  EXPECT_EQ(platform::resolvedPath("/nonexistent-folder/../nonexistent-folder/x"),
            "/nonexistent-folder/x");
}

// Temporary files are new files with distinct names in the given folder,
// with the permission bits asked for (less the umask); renaming one
// replaces its target, removing one leaves nothing.
TEST(Platform, TemporaryFilesAreNewAndDistinct) {
  test::ScratchDirectory scratch;
  const std::string target = scratch.write("out.asm", "old");
  const mode_t savedMask = ::umask(022);
  std::string first, second;
  const int a = platform::createTemporaryFile(scratch.path(), 0640, first);
  const int b = platform::createTemporaryFile(scratch.path(), 0666, second);
  ::umask(savedMask);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(scratch.path() + "/", 0), 0U) << first;
  EXPECT_EQ(platform::fileStatus(first)->mode, 0640U);
  EXPECT_EQ(platform::fileStatus(second)->mode, 0644U);
  EXPECT_TRUE(platform::writeFully(a, "new", 3));
  EXPECT_TRUE(platform::closeFile(a));
  EXPECT_TRUE(platform::closeFile(b));
  EXPECT_TRUE(platform::renameTemporaryFile(first, target));
  EXPECT_EQ(platform::readTextFile(target), "new");
  platform::removeTemporaryFile(second);
  EXPECT_FALSE(platform::fileExists(second));
  EXPECT_EQ(platform::createTemporaryFile(scratch.file("missing"), 0666, first), -1);
}

// A file locked for writing through one descriptor is refused to another
// (another open of it, as by a second run) until the first is closed; the
// wait is bounded.
TEST(Platform, LockForWritingTakesTurns) {
  test::ScratchDirectory scratch;
  const std::string name = scratch.write("out.asm", "old");
  const int first = platform::openExistingFileForWriting(name);
  const int second = platform::openExistingFileForWriting(name);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(platform::lockForWriting(first, 0));
  EXPECT_FALSE(platform::lockForWriting(second, 0));
  EXPECT_FALSE(platform::lockForWriting(second, 30));
  EXPECT_TRUE(platform::closeFile(first));
  EXPECT_TRUE(platform::lockForWriting(second, 0));
  EXPECT_TRUE(platform::closeFile(second));
  EXPECT_FALSE(platform::lockForWriting(-1, 0));
}

TEST(Platform, EnvironmentVariable) {
  ::setenv("KOLMA_PLATFORM_TEST", "value", 1);
  EXPECT_EQ(platform::environmentVariable("KOLMA_PLATFORM_TEST"), "value");
  ::setenv("KOLMA_PLATFORM_TEST", "", 1);
  // A variable set to nothing still counts as set.
  EXPECT_EQ(platform::environmentVariable("KOLMA_PLATFORM_TEST"), "");
  ::unsetenv("KOLMA_PLATFORM_TEST");
  EXPECT_EQ(platform::environmentVariable("KOLMA_PLATFORM_TEST"), std::nullopt);
}

TEST(Platform, LocalTimeHasTheCtimeForm) {
  // The seconds pattern admits 60, as in a leap second.
  const std::regex form("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
                        "Nov|Dec) [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
  const std::string text = platform::localTimeText();
  EXPECT_TRUE(std::regex_match(text, form)) << text;
}

TEST(Platform, ArenaBlocksAreAlignedWritableAndDistinct) {
  void *first = platform::allocateArenaBlock();
  void *second = platform::allocateArenaBlock();
  for (void *block : {first, second}) {
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % platform::kArenaBlockBytes, 0u);
  }
  auto *bytes = static_cast<unsigned char *>(first);
  // Writing the first and last byte shows that the full size is usable. The write to the second
  // block must leave these intact, so the sum stays 1 + 2.
  bytes[0] = 1;
  bytes[platform::kArenaBlockBytes - 1] = 2;
  static_cast<unsigned char *>(second)[0] = 3;
  EXPECT_EQ(bytes[0] + bytes[platform::kArenaBlockBytes - 1], 3);
  EXPECT_NE(first, second);
  platform::releaseArenaBlock(first);
  platform::releaseArenaBlock(second);
  platform::releaseArenaBlock(nullptr); // nothing to give back
}

// The smaller blocks an arena starts with: every size from the first to the
// largest is writable from its first to its last byte.
TEST(Platform, ArenaBlocksOfEverySizeAreWritable) {
  for (size_t size = platform::kArenaFirstBlockBytes; size <= platform::kArenaBlockBytes;
       size *= 2) {
    auto *bytes = static_cast<unsigned char *>(platform::allocateArenaBlock(size));
    ASSERT_NE(bytes, nullptr) << size;
    EXPECT_EQ(bytes[0] + bytes[size - 1], 0) << size; // mapped in zeroed
    bytes[0] = 1;
    bytes[size - 1] = 2;
    EXPECT_EQ(bytes[0] + bytes[size - 1], 3) << size;
    platform::releaseArenaBlock(bytes, size);
  }
}

} // namespace
} // namespace kolma
