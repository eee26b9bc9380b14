// The debug directives on hand-built inclusion trees: where `file`
// directives go when the lines move into, out of and between includes, and
// when `line` directives are due. The whole writer runs in the lit tests.
#include <gtest/gtest.h>

#include <sstream>

#include "base/files_read.h"
#include "output/writer.h"
#include "text/text.h"
#include "text/text_test_support.h"

namespace kolma::test {
namespace {

// Runs DebugInfoWriter over a small include tree: main includes b and d, and b includes c. A move
// between two files of the tree is expected as one file directive for each step along it, so a
// line's place in the tree decides what is written before it.
class DebugInfoTest : public TextFixture {
protected:
  void SetUp() override {
    TextFixture::SetUp();
    main = SourceFile::create("a.mac", 0);
    // Main alone gets a path, and its file directives show that path; b, c and d appear under the
    // name given to create.
    main->setPath("/src/a.mac");
    b = SourceFile::create("b.h", 1);
    c = SourceFile::create("c.h", 2);
    d = SourceFile::create("d.h", 1);
    main->addChild(b);
    b->addChild(c);
    main->addChild(d);
  }

  // Feeds lines (file, number, text) and returns the directives written.
  std::string trace(const std::vector<std::tuple<SourceFile *, int32_t, std::string>> &lines,
                    bool finish = true) {
    std::ostringstream out;
    DebugInfoWriter writer(out);
    for (const auto &[file, number, text] : lines) {
      LineBuffer *line = LineBuffer::create(file, 0, number);
      line->setTokens(scanTokens(text, 0));
      line->setSourceLength(static_cast<int32_t>(text.size()) - 1);
      writer.beforeLine(*line);
      // The bar marks where a line's own text begins, so the expected strings show that directives
      // come before the line they belong to.
      out << "|" << text;
    }
    // Without a current file there is nothing to return from, so finish is skipped. Tests that
    // pass false stop before the way back to main is written.
    if (finish && writer.currentFile() != nullptr)
      writer.finish();
    return out.str();
  }

  SourceFile *main = nullptr;
  SourceFile *b = nullptr;
  SourceFile *c = nullptr;
  SourceFile *d = nullptr;
};

TEST_F(DebugInfoTest, FirstFileDirectiveWaitsForTheFirstNonEmptyLine) {
  EXPECT_EQ(trace({{main, 1, "\n"}, {main, 2, "\n"}, {main, 3, "mov a\n"}, {main, 4, "\n"}}),
            "|\n|\n"
            "\tfile \"/src/a.mac\",0,0,0\n"
            "\tline \"\",3,5,0\n"
            "|mov a\n|\n");
}

// The prologue line is not empty, so it brings the file directive although its number rules out a
// line directive.
TEST_F(DebugInfoTest, OneLineDirectivePerLineNumber) {
  // Three lines of one expansion carry the same number; number 0 lines
  // (the prologue) never get one.
  EXPECT_EQ(trace({{main, 0, "#define X\n"},
                   {main, 5, "a\n"},
                   {main, 5, "b\n"},
                   {main, 5, "c\n"},
                   {main, 6, "d\n"}}),
            "\tfile \"/src/a.mac\",0,0,0\n"
            "|#define X\n"
            "\tline \"\",5,1,0\n"
            "|a\n|b\n|c\n"
            "\tline \"\",6,1,0\n"
            "|d\n");
}

// The way from main to c leads through b in both directions, though no line of b is ever fed.
TEST_F(DebugInfoTest, IntoNestedIncludesAndBackOut) {
  EXPECT_EQ(trace({{main, 1, "x\n"}, {c, 1, "z\n"}, {main, 1, "w\n"}}),
            "\tfile \"/src/a.mac\",0,0,0\n"
            "\tline \"\",1,1,0\n"
            "|x\n"
            "\tfile \"b.h\",0,0,0\n"
            "\tfile \"c.h\",0,0,0\n"
            "\tline \"\",1,1,0\n"
            "|z\n"
            "\tfile \"b.h\",0,0,0\n"
            "\tfile \"/src/a.mac\",0,0,0\n"
            "\tline \"\",1,1,0\n" // same number as before the include, still marked
            "|w\n");
}

// From d to c the path climbs to main, the nearest file that includes both, and goes down again
// through b. From c to b is a single step up, so main is not named again until finish.
TEST_F(DebugInfoTest, SiblingsPassThroughTheirCommonIncludingFile) {
  EXPECT_EQ(trace({{d, 1, "p\n"}, {c, 7, "q\n"}, {b, 2, "r\n"}}), "\tfile \"/src/a.mac\",0,0,0\n"
                                                                  "\tfile \"d.h\",0,0,0\n"
                                                                  "\tline \"\",1,1,0\n"
                                                                  "|p\n"
                                                                  "\tfile \"/src/a.mac\",0,0,0\n"
                                                                  "\tfile \"b.h\",0,0,0\n"
                                                                  "\tfile \"c.h\",0,0,0\n"
                                                                  "\tline \"\",7,1,0\n"
                                                                  "|q\n"
                                                                  "\tfile \"b.h\",0,0,0\n"
                                                                  "\tline \"\",2,1,0\n"
                                                                  "|r\n"
                                                                  "\tfile \"/src/a.mac\",0,0,0\n");
}

// An empty line inside an include does move the file directives, unlike an empty first line in
// main, but gets no line directive. finish then climbs from c through b, so the output ends in the
// main file.
TEST_F(DebugInfoTest, EndingInsideAnIncludeNamesTheIncludingFilesBack) {
  EXPECT_EQ(trace({{main, 1, "x\n"}, {c, 1, "\n"}}), "\tfile \"/src/a.mac\",0,0,0\n"
                                                     "\tline \"\",1,1,0\n"
                                                     "|x\n"
                                                     "\tfile \"b.h\",0,0,0\n"
                                                     "\tfile \"c.h\",0,0,0\n"
                                                     "|\n"
                                                     "\tfile \"b.h\",0,0,0\n"
                                                     "\tfile \"/src/a.mac\",0,0,0\n");
}

// With nothing written yet, the chain is named from the root down, and a line from an include sets
// it off even when it is empty.
TEST_F(DebugInfoTest, FirstLineInAnIncludeNamesTheWholeChain) {
  EXPECT_EQ(trace({{c, 3, "\n"}}, false), "\tfile \"/src/a.mac\",0,0,0\n"
                                          "\tfile \"b.h\",0,0,0\n"
                                          "\tfile \"c.h\",0,0,0\n"
                                          "|\n");
}

// stray hangs under another root, so no path joins it to b and no file directive is written for
// it. A line with no file gets no directive at all, whatever its number.
TEST_F(DebugInfoTest, UnrelatedTreesAndLinesWithoutFile) {
  SourceFile *other = SourceFile::create("x.mac", 0);
  SourceFile *stray = SourceFile::create("y.h", 1);
  other->addChild(stray);
  EXPECT_EQ(trace({{b, 1, "a\n"}, {stray, 1, "b\n"}, {nullptr, 9, "c\n"}}, false),
            "\tfile \"/src/a.mac\",0,0,0\n"
            "\tfile \"b.h\",0,0,0\n"
            "\tline \"\",1,1,0\n"
            "|a\n"
            "\tline \"\",1,1,0\n" // nothing traced, the line still marked
            "|b\n|c\n");
}

TEST_F(DebugInfoTest, OutputFileThatCannotBeCreated) {
  const FilesRead inputs{};
  AssemblerWriter writer("unused.asm", false, inputs, ReproducibleOutput::asIs());
  EXPECT_TRUE(raises([&] { writer.open(std::string(260, 'a')); }, MessageId::CannotOpenOutputFile));
  EXPECT_TRUE(
      raises([&] { writer.open("/nonexistent-dir/x.asm"); }, MessageId::CannotOpenOutputFile));
}

} // namespace
} // namespace kolma::test
