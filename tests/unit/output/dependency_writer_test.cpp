// Names in the dependency rule: what is escaped so that GNU make and ninja
// both read back the same file, what is refused, and the rule's layout.
// The lit tests run make and ninja on the files kolma writes.
#include <gtest/gtest.h>

#include "output/dependency_writer.h"
#include "support/test_support.h"

namespace kolma::test {
namespace {

struct NameCase {
  const char *label;
  std::string name;
  std::optional<std::string> written; // none: refused
};

const NameCase kNames[] = {
    {"plain path", "inc/../board.h", "inc/../board.h"},
    {"blank", "first part.h", "first\\ part.h"},
    {"dollar doubled", "cost$5.h", "cost$$5.h"},
    {"hash", "a#1.h", "a\\#1.h"},
    {"colon", "c:/x.h", "c\\:/x.h"},
    {"all escapes at once", "a b$c#d:e", "a\\ b$$c\\#d\\:e"},
    {"backslash before a plain character", "a\\b.h", "a\\b.h"},
    {"two backslashes", "a\\\\b.h", "a\\\\b.h"},
    {"bytes above 127", "\xc3\xa4.h", "\xc3\xa4.h"},
    {"tilde inside", "x~.h", "x~.h"},
    {"parentheses not at the end", "a(b).h", "a(b).h"},
    {"closing bracket alone", "a]b.h", "a]b.h"},
    {"line feed", "a\nb.h", std::nullopt},
    {"tab", "a\tb.h", std::nullopt},
    {"carriage return", "a.h\r", std::nullopt},
    {"delete", "a\x7f.h", std::nullopt},
    {"semicolon", "a;b.h", std::nullopt},
    {"percent", "a%b.h", std::nullopt},
    {"equals", "a=b.h", std::nullopt},
    {"star", "a*.h", std::nullopt},
    {"question mark", "a?.h", std::nullopt},
    {"opening bracket", "a[1].h", std::nullopt},
    {"bar", "a|b.h", std::nullopt},
    {"ampersand", "a&b.h", std::nullopt},
    {"quotes", "a'b\".h", std::nullopt},
    {"angle brackets", "<a>.h", std::nullopt},
    {"caret", "a^b.h", std::nullopt},
    {"back quote", "a`b.h", std::nullopt},
    {"trailing backslash", "ab\\", std::nullopt},
    {"backslash before a blank", "a\\ b.h", std::nullopt},
    {"backslash before a hash", "a\\#b.h", std::nullopt},
    {"backslash before a colon", "a\\:b.h", std::nullopt},
    {"backslash before a dollar", "a\\$b.h", std::nullopt},
    {"leading tilde", "~user/a.h", std::nullopt},
    {"archive member form", "lib(member)", std::nullopt},
    {"empty", "", std::nullopt},
};

TEST(RuleName, EscapesOrRefuses) {
  for (const NameCase &c : kNames)
    EXPECT_EQ(ruleName(c.name), c.written) << c.label;
}

TEST(DependencyRules, TargetsThenPrerequisitesThenEmptyRules) {
  EXPECT_EQ(dependencyRules({"out dir/a.asm", "a.lst"}, {"a.mac", "inc/b c.h", "opts.f"}),
            "out\\ dir/a.asm a.lst: a.mac inc/b\\ c.h opts.f\n"
            "inc/b\\ c.h:\n"
            "opts.f:\n");
  EXPECT_EQ(dependencyRules({"a.asm"}, {"a.mac"}), "a.asm: a.mac\n");
}

TEST(DependencyRules, AnUnwritableNameIsFatal) {
  const struct {
    const char *label;
    std::vector<std::string> targets;
    std::vector<std::string> prerequisites;
    std::string refused;
  } cases[] = {
      {"include", {"a.asm"}, {"a.mac", "b;c.h"}, "b;c.h"},
      {"source", {"a.asm"}, {"a%.mac"}, "a%.mac"},
      {"second target", {"a.asm", "x\ny"}, {"a.mac"}, "x\ny"},
  };
  for (const auto &c : cases) {
    const std::optional<testing::Raised> raised =
        testing::raisedBy([&] { dependencyRules(c.targets, c.prerequisites); });
    ASSERT_TRUE(raised) << c.label;
    EXPECT_EQ(raised->index, static_cast<int32_t>(MessageId::NameNotInDependencyRule)) << c.label;
    EXPECT_EQ(raised->kind, MessageKind::Fatal) << c.label;
    EXPECT_EQ(raised->first, c.refused) << c.label;
  }
}

TEST(DependencyRules, TheirShapeIsRecognised) {
  const struct {
    std::string text;
    bool rules;
  } cases[] = {
      {dependencyRules({"a:b.asm"}, {"a.mac", "c:d.h", "e f.h"}), true},
      {"a.asm:\n", true},
      {"a.asm: a.mac\nb.h:\n", true},
      {"a.asm: a.mac", false},
      {"notes about a.asm\n", false},
      {"a.asm: a.mac\n\tcommand\n", false},
      {"", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(isDependencyRules(c.text), c.rules) << c.text;
}

} // namespace
} // namespace kolma::test
