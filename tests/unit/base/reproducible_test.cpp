#include "base/reproducible.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kolma {
namespace {

// Each test starts from a run's settings without mappings or time.
class ReproducibleTest : public ::testing::Test {
protected:
  ReproducibleOutput output;
};

TEST_F(ReproducibleTest, PrefixMappingsRewriteTheStartAndTheFirstMatchWins) {
  EXPECT_EQ(output.outputPath("/build/one/a.mac"), "/build/one/a.mac");
  output.addFilePrefixMapping("/build/one/inc", "/include");
  output.addFilePrefixMapping("/build/one", "/src");
  output.addFilePrefixMapping("/build", "/never");
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"/build/one/a.mac", "/src/a.mac"},   {"/build/one/inc/b.h", "/include/b.h"},
      {"/build/onex/c.h", "/srcx/c.h"}, // a plain text prefix, as written
      {"/build/two/d.h", "/never/two/d.h"}, {"/other/build/one/e.h", "/other/build/one/e.h"},
      {"relative.h", "relative.h"},         {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(output.outputPath(c.path), c.expected) << c.path;
}

TEST_F(ReproducibleTest, TextsHaveEveryMappedPrefixRewrittenWhereverItStands) {
  EXPECT_EQ(output.outputPathsInText("kolma -I/b/one/inc a.mac"), "kolma -I/b/one/inc a.mac");
  output.addFilePrefixMapping("/b/one", "/src");
  output.addFilePrefixMapping("/b", "/x");
  EXPECT_EQ(
      output.outputPathsInText("/b/one/kolma --file-prefix-map=/b/one=/src -I/b/one/inc /b/two"),
      "/src/kolma --file-prefix-map=/src=/src -I/src/inc /x/two");
  EXPECT_EQ(output.outputPathsInText(""), "");
  EXPECT_EQ(output.outputPathsInText("/b"), "/x");
}

// The first mapping given wins even where a later one matches more of the
// path; a prefix given again changes nothing. An empty prefix (only
// possible from code) matches every path but no place of a text.
TEST_F(ReproducibleTest, AnEarlierShorterPrefixWinsOverALaterLongerOne) {
  output.addFilePrefixMapping("/a", "A");
  output.addFilePrefixMapping("/a/b", "B");
  output.addFilePrefixMapping("/a", "again");
  EXPECT_EQ(output.outputPath("/a/b/c"), "A/b/c");
  EXPECT_EQ(output.outputPath("/x/a/b"), "/x/a/b");
  EXPECT_EQ(output.outputPathsInText("-I/a/b/c /a"), "-IA/b/c A");
  output.addFilePrefixMapping("", "/root");
  EXPECT_EQ(output.outputPath("/x/a"), "/root/x/a");
  EXPECT_EQ(output.outputPath("/a"), "A");
  EXPECT_EQ(output.outputPathsInText("/x"), "/x");
}

// Thousands of mappings, each applied where its prefix stands.
TEST_F(ReproducibleTest, ManyMappingsEachApplyWhereTheirPrefixStands) {
  constexpr int kCount = 20000;
  std::string text;
  for (int i = 0; i < kCount; ++i) {
    const std::string index = std::to_string(i);
    output.addFilePrefixMapping("/dir" + index + "/", "/m" + index + "/");
    text += "/dir" + index + "/f ";
  }
  const std::string mapped = output.outputPathsInText(text);
  EXPECT_EQ(mapped.substr(0, 18), "/m0/f /m1/f /m2/f ");
  EXPECT_TRUE(mapped.ends_with(" /m19998/f /m19999/f ")) << mapped.substr(mapped.size() - 40);
  EXPECT_EQ(output.outputPath("/dir12345/x"), "/m12345/x");
}

TEST_F(ReproducibleTest, MappingValuesSplitAtTheFirstEquals) {
  struct Case {
    std::string value;
    bool valid;
    std::string from;
    std::string to;
  };
  // The replacement may be empty or contain further equals signs, but the prefix must not be
  // empty.
  const Case cases[] = {
      {"/a=/b", true, "/a", "/b"}, {"/a=", true, "/a", ""}, {"/a=b=c", true, "/a", "b=c"},
      {"=/b", false, "", ""},      {"/a", false, "", ""},   {"", false, "", ""},
  };
  for (const Case &c : cases) {
    std::string from, to;
    EXPECT_EQ(parseFilePrefixMapping(c.value, from, to), c.valid) << c.value;
    // The outputs are left unchecked for a refused value.
    if (c.valid) {
      EXPECT_EQ(from, c.from);
      EXPECT_EQ(to, c.to);
    }
  }
}

TEST_F(ReproducibleTest, SourceDateEpochIsDecimalSecondsUpToTheYear9999) {
  EXPECT_EQ(parseSourceDateEpoch("0"), 0);
  EXPECT_EQ(parseSourceDateEpoch("1700000000"), 1700000000);
  // This is the last second of the year 9999 in UTC; one more is refused below, as is a number too
  // large for 64 bits.
  EXPECT_EQ(parseSourceDateEpoch("253402300799"), 253402300799);
  for (const char *bad :
       {"", "-1", "+5", " 5", "5 ", "1e9", "0x10", "253402300800", "99999999999999999999", "12a"})
    EXPECT_EQ(parseSourceDateEpoch(bad), std::nullopt) << bad;
}

TEST_F(ReproducibleTest, TheDateComesFromTheGivenTimeInUtc) {
  output.setOutputTime(0);
  EXPECT_EQ(output.outputDateText(), "Thu Jan  1 00:00:00 1970");
  output.setOutputTime(1700000000);
  EXPECT_EQ(output.outputDateText(), "Tue Nov 14 22:13:20 2023");
  output.setOutputTime(253402300799);
  EXPECT_EQ(output.outputDateText(), "Fri Dec 31 23:59:59 9999");
  // Without a time: the local time now, in the same form.
  output.setOutputTime(std::nullopt);
  EXPECT_EQ(output.outputDateText().size(), 24u);
}

// The settings belong to the run that made them: another run's, and the
// settings of a part made without a run, stay as they are.
TEST_F(ReproducibleTest, EachRunHasItsOwnSettings) {
  output.addFilePrefixMapping("/b", "/x");
  output.setOutputTime(0);
  const ReproducibleOutput other;
  EXPECT_EQ(output.outputPath("/b/a"), "/x/a");
  EXPECT_EQ(other.outputPath("/b/a"), "/b/a");
  EXPECT_EQ(ReproducibleOutput::asIs().outputPath("/b/a"), "/b/a");
  EXPECT_EQ(output.outputDateText(), "Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(other.outputDateText().size(), 24u);
}

} // namespace
} // namespace kolma
