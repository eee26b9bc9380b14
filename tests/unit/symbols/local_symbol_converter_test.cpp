#include "symbols/local_symbol_converter.h"

#include <gtest/gtest.h>

#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "test_support.h"
#include "text/token_stream.h"

namespace kolma {
namespace {

using testing::indexOf;
using testing::plainTokensOf;
using testing::raisedBy;
using testing::textOf;

class LocalSymbolConverterTest : public ::testing::Test {
protected:
  void SetUp() override {
    table_.add(makeParameter("X", 0));
    table_.add(makeParameter("Y", 1));
    table_.add(makeLocal("L"));
    // This number gives the local its label: L becomes L005.
    setExpansionNumber(5);
  }
  void TearDown() override {
    releaseSymbols();
    setExpansionNumber(0);
  }

  std::string convert(const std::string &body, const ArgumentList &arguments) {
    TokenBuffer buffer(plainTokensOf(body));
    LocalSymbolConverter converter(table_, buffer, questionToken());
    // The seed shows that convert appends: an empty body leaves just "start ".
    TokenVector result = plainTokensOf("start ");
    converter.convert(result, arguments);
    return textOf(result);
  }

  // The same through a plan of the body, which must be reusable.
  std::string convertByPlan(const std::string &body, const ArgumentList &arguments) {
    TokenBuffer buffer(plainTokensOf(body));
    SubstitutionPlan plan;
    LocalSymbolConverter(table_, buffer, questionToken()).makePlan(plan);
    EXPECT_TRUE(plan.reusable) << body;
    TokenVector result = plainTokensOf("start ");
    LocalSymbolConverter::applyPlan(plan, result, arguments);
    return textOf(result);
  }

  SymbolTable table_;
};

TEST_F(LocalSymbolConverterTest, ReplacesTriggerAndNameEntirely) {
  const ArgumentList arguments = {plainTokensOf("r1"), plainTokensOf(" (a, b) ")};
  const std::pair<std::string, std::string> cases[] = {
      {"mov ?X, ?Y", "start mov r1,  (a, b) "},
      {"mov ?  X", "start mov r1"},
      {"?L: jmp ?L", "start L005: jmp L005"},
      {"?1 ? 2", "start ?1 ? 2"},
      {"?Z ?x X", "start ?Z ?x X"},
      {"a ?", "start a ?"},
      {"a ?  ", "start a ?  "},
      {"??X", "start ?r1"},
      {"? ?X\n", "start ? r1\n"},
      {"", "start "},
  };
  for (const auto &[body, expected] : cases) {
    EXPECT_EQ(convert(body, arguments), expected) << body;
    EXPECT_EQ(convertByPlan(body, arguments), expected) << body;
  }
}

TEST_F(LocalSymbolConverterTest, PlanOfABodyIsReusedAcrossExpansions) {
  const ArgumentList first = {plainTokensOf("r1"), plainTokensOf("r2")};
  const ArgumentList second = {plainTokensOf("(a, b)"), plainTokensOf("")};
  TokenBuffer buffer(plainTokensOf("?L: mov ?X, ?Y\njmp ?L\n"));
  SubstitutionPlan plan;
  LocalSymbolConverter(table_, buffer, questionToken()).makePlan(plan);
  ASSERT_TRUE(plan.reusable);
  EXPECT_EQ(plan.trigger, questionToken());
  TokenVector result;
  LocalSymbolConverter::applyPlan(plan, result, first);
  setExpansionNumber(6);
  LocalSymbolConverter::applyPlan(plan, result, second);
  EXPECT_EQ(textOf(result), "L005: mov r1, r2\njmp L005\nL006: mov (a, b), \njmp L006\n");
}

TEST_F(LocalSymbolConverterTest, OverLongNameMakesThePlanNotReusable) {
  // Its lookup warns at every expansion, so the body is read at each one.
  TokenBuffer buffer(plainTokensOf("mov ?X, ?" + std::string(kIdentifierLimit + 1, 'n')));
  SubstitutionPlan plan;
  LocalSymbolConverter(table_, buffer, questionToken()).makePlan(plan);
  EXPECT_FALSE(plan.reusable);
}

TEST_F(LocalSymbolConverterTest, BrokenInvariantsAreInternalErrors) {
  TokenBuffer buffer(plainTokensOf("a b"));
  LocalSymbolConverter converter(table_, buffer, questionToken());
  const Token *a = converter.next();
  const Token *blank = converter.next();
  for (const std::function<void()> &call : std::vector<std::function<void()>>{
           [&] { converter.unget(a); },
           [&] { converter.skipLine(); },
       }) {
    auto raised = raisedBy(call);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->kind, MessageKind::Internal);
  }
  // Null is accepted, and so is the token read last.
  converter.unget(nullptr);
  converter.unget(blank);
  EXPECT_EQ(converter.nextNonBlank()->text(), "b");

  // Y has index 1, so a single argument leaves nothing to substitute.
  auto raised = raisedBy([&] { convert("?Y", {plainTokensOf("only one")}); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->kind, MessageKind::Internal);
}

} // namespace
} // namespace kolma
