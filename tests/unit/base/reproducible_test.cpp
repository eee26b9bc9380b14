#include "base/reproducible.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kolma {
namespace {

class ReproducibleTest : public ::testing::Test {
protected:
  void SetUp() override { resetReproducibleOutput(); }
  void TearDown() override { resetReproducibleOutput(); }
};

TEST_F(ReproducibleTest, PrefixMappingsRewriteTheStartAndTheFirstMatchWins) {
  EXPECT_EQ(outputPath("/build/one/a.mac"), "/build/one/a.mac");
  addFilePrefixMapping("/build/one/inc", "/include");
  addFilePrefixMapping("/build/one", "/src");
  addFilePrefixMapping("/build", "/never");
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
    EXPECT_EQ(outputPath(c.path), c.expected) << c.path;
}

TEST_F(ReproducibleTest, TextsHaveEveryMappedPrefixRewrittenWhereverItStands) {
  EXPECT_EQ(outputPathsInText("kolma -I/b/one/inc a.mac"), "kolma -I/b/one/inc a.mac");
  addFilePrefixMapping("/b/one", "/src");
  addFilePrefixMapping("/b", "/x");
  EXPECT_EQ(outputPathsInText("/b/one/kolma --file-prefix-map=/b/one=/src -I/b/one/inc /b/two"),
            "/src/kolma --file-prefix-map=/src=/src -I/src/inc /x/two");
  EXPECT_EQ(outputPathsInText(""), "");
  EXPECT_EQ(outputPathsInText("/b"), "/x");
}

// The first mapping given wins even where a later one matches more of the
// path; a prefix given again changes nothing. An empty prefix (only
// possible from code) matches every path but no place of a text.
TEST_F(ReproducibleTest, AnEarlierShorterPrefixWinsOverALaterLongerOne) {
  addFilePrefixMapping("/a", "A");
  addFilePrefixMapping("/a/b", "B");
  addFilePrefixMapping("/a", "again");
  EXPECT_EQ(outputPath("/a/b/c"), "A/b/c");
  EXPECT_EQ(outputPath("/x/a/b"), "/x/a/b");
  EXPECT_EQ(outputPathsInText("-I/a/b/c /a"), "-IA/b/c A");
  addFilePrefixMapping("", "/root");
  EXPECT_EQ(outputPath("/x/a"), "/root/x/a");
  EXPECT_EQ(outputPath("/a"), "A");
  EXPECT_EQ(outputPathsInText("/x"), "/x");
}

// Thousands of mappings, each applied where its prefix stands.
TEST_F(ReproducibleTest, ManyMappingsEachApplyWhereTheirPrefixStands) {
  constexpr int kCount = 20000;
  std::string text;
  for (int i = 0; i < kCount; ++i) {
    const std::string index = std::to_string(i);
    addFilePrefixMapping("/dir" + index + "/", "/m" + index + "/");
    text += "/dir" + index + "/f ";
  }
  const std::string mapped = outputPathsInText(text);
  EXPECT_EQ(mapped.substr(0, 18), "/m0/f /m1/f /m2/f ");
  EXPECT_TRUE(mapped.ends_with(" /m19998/f /m19999/f ")) << mapped.substr(mapped.size() - 40);
  EXPECT_EQ(outputPath("/dir12345/x"), "/m12345/x");
}

TEST_F(ReproducibleTest, MappingValuesSplitAtTheFirstEquals) {
  struct Case {
    std::string value;
    bool valid;
    std::string from;
    std::string to;
  };
  const Case cases[] = {
      {"/a=/b", true, "/a", "/b"}, {"/a=", true, "/a", ""}, {"/a=b=c", true, "/a", "b=c"},
      {"=/b", false, "", ""},      {"/a", false, "", ""},   {"", false, "", ""},
  };
  for (const Case &c : cases) {
    std::string from, to;
    EXPECT_EQ(parseFilePrefixMapping(c.value, from, to), c.valid) << c.value;
    if (c.valid) {
      EXPECT_EQ(from, c.from);
      EXPECT_EQ(to, c.to);
    }
  }
}

TEST_F(ReproducibleTest, SourceDateEpochIsDecimalSecondsUpToTheYear9999) {
  EXPECT_EQ(parseSourceDateEpoch("0"), 0);
  EXPECT_EQ(parseSourceDateEpoch("1700000000"), 1700000000);
  EXPECT_EQ(parseSourceDateEpoch("253402300799"), 253402300799);
  for (const char *bad :
       {"", "-1", "+5", " 5", "5 ", "1e9", "0x10", "253402300800", "99999999999999999999", "12a"})
    EXPECT_EQ(parseSourceDateEpoch(bad), std::nullopt) << bad;
}

TEST_F(ReproducibleTest, TheDateComesFromTheGivenTimeInUtc) {
  setOutputTime(0);
  EXPECT_EQ(outputDateText(), "Thu Jan  1 00:00:00 1970");
  setOutputTime(1700000000);
  EXPECT_EQ(outputDateText(), "Tue Nov 14 22:13:20 2023");
  setOutputTime(253402300799);
  EXPECT_EQ(outputDateText(), "Fri Dec 31 23:59:59 9999");
  // Without a time: the local time now, in the same form.
  setOutputTime(std::nullopt);
  EXPECT_EQ(outputDateText().size(), 24u);
}

} // namespace
} // namespace kolma
