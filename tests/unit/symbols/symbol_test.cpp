#include "symbols/symbol.h"

#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace kolma {
namespace {

using testing::indexOf;
using testing::plainTokensOf;
using testing::raisedBy;
using testing::textOf;
using testing::tokensOf;

// prefix followed by the decimal number. Built by appending: g++ 12 warns
// (-Wrestrict, a false positive) on "p" + std::to_string(i) in optimized builds.
std::string numbered(std::string prefix, int number) {
  prefix += std::to_string(number);
  return prefix;
}

// The tests hold plain symbol pointers and never delete them; releaseSymbols in TearDown clears
// the registry. The expansion number is reset on both sides, so labels such as L000 do not depend
// on which test ran before.
class SymbolTest : public ::testing::Test {
protected:
  void SetUp() override { setExpansionNumber(0); }
  void TearDown() override {
    releaseSymbols();
    setExpansionNumber(0);
  }

  // Each parameter's index equals its position: a count of 2 gives p0 with index 0 and p1 with
  // index 1.
  static std::vector<Symbol *> parameters(int count) {
    std::vector<Symbol *> symbols;
    for (int i = 0; i < count; ++i)
      symbols.push_back(makeParameter(numbered("p", i), i));
    return symbols;
  }

  // The body is fixed, so overloads made here differ only in name, kind and parameter count.
  static FunctionTypeSymbol *function(const std::string &name, SymbolKind kind, int count) {
    return makeFunction(name, kind, parameters(count), tokensOf("nop\n"));
  }

  // The argument is compared even when the caller leaves it out, so the default demands a message
  // whose first argument is empty. A failed ASSERT ends only this helper; the calling test goes
  // on.
  static void expectRaises(MessageId id, const std::function<void()> &call,
                           const std::string &argument = {}) {
    auto raised = raisedBy(call);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->index, indexOf(id));
    EXPECT_EQ(raised->first, argument);
  }
};

// Selection needs an exact count: with overloads for 0, 2 and 3 parameters, asking for 1 raises an
// error instead of taking a neighbour. A Macro set also accepts an AtFunction overload.
TEST_F(SymbolTest, OverloadSetsSelectByParameterCount) {
  OverloadSymbol *set = makeOverload("M", SymbolKind::Macro);
  FunctionTypeSymbol *two = function("M", SymbolKind::Macro, 2);
  FunctionTypeSymbol *three = function("M", SymbolKind::Macro, 3);
  FunctionTypeSymbol *none = function("M", SymbolKind::AtFunction, 0);
  set->addOverload(two);
  set->addOverload(three);
  set->addOverload(none);
  EXPECT_EQ(set->selectOverload(2), two);
  EXPECT_EQ(set->selectOverload(3), three);
  EXPECT_EQ(set->selectOverload(0), none);
  expectRaises(
      MessageId::MacroArgumentCount, [&] { set->selectOverload(1); }, "M");
  // Same count again, or a body-form definition in a macro set: refused.
  expectRaises(
      MessageId::SymbolRedefined, [&] { set->addOverload(function("M", SymbolKind::Macro, 2)); },
      "M");
  expectRaises(
      MessageId::SymbolRedefined,
      [&] { set->addOverload(function("M", SymbolKind::FunctionMacro, 5)); }, "M");
  // The two refused definitions left no trace in the set.
  EXPECT_EQ(set->overloads().size(), 3u);
}

TEST_F(SymbolTest, BodyFormSetHoldsExactlyOneDefinition) {
  OverloadSymbol *set = makeOverload("D", SymbolKind::FunctionMacro);
  FunctionTypeSymbol *only = function("D", SymbolKind::FunctionMacro, 1);
  set->addOverload(only);
  // A different parameter count, which would be enough in a Macro set, does not help here: 2
  // against 1 is still a redefinition.
  expectRaises(
      MessageId::SymbolRedefined,
      [&] { set->addOverload(function("D", SymbolKind::FunctionMacro, 2)); }, "D");
  expectRaises(
      MessageId::SymbolRedefined, [&] { set->addOverload(function("D", SymbolKind::Macro, 0)); },
      "D");
  // The first definition is still the one selected after both refusals.
  EXPECT_EQ(set->selectOverload(1), only);
  // An empty body-form set refuses the other forms too.
  OverloadSymbol *empty = makeOverload("E", SymbolKind::FunctionMacro);
  expectRaises(
      MessageId::SymbolRedefined,
      [&] { empty->addOverload(function("E", SymbolKind::AtFunction, 0)); }, "E");
}

TEST_F(SymbolTest, ParameterAndLocalLimits) {
  std::vector<std::string> names;
  // a0 to a126 make 127 names, the largest count accepted; "last" then becomes the 128th and is
  // refused.
  for (int i = 0; i < 127; ++i)
    names.push_back(numbered("a", i));
  EXPECT_EQ(makePreprocessFunction("F", names, {})->getParameterCount(), 127);
  names.push_back("last");
  expectRaises(MessageId::TooManyDefineParameters, [&] { makePreprocessFunction("G", names, {}); });

  // Macro parameters have the same bound of 127 but report their own message.
  EXPECT_EQ(makeFunction("H", SymbolKind::Macro, parameters(127), {})->getParameterCount(), 127);
  expectRaises(MessageId::TooManyMacroParameters,
               [&] { makeFunction("H", SymbolKind::Macro, parameters(128), {}); });

  // Puts three parameters before the locals, to show that the two are counted apart: with 64
  // locals the parameter count is still 3, and the 65th local fails on the limit for locals.
  auto withLocals = [](int count) {
    std::vector<Symbol *> symbols = parameters(3);
    for (int i = 0; i < count; ++i)
      symbols.push_back(makeLocal(numbered("L", i)));
    return symbols;
  };
  EXPECT_EQ(makeFunction("K", SymbolKind::Macro, withLocals(64), {})->getParameterCount(), 3);
  expectRaises(MessageId::TooManyLocals,
               [&] { makeFunction("K", SymbolKind::Macro, withLocals(65), {}); });
  // Only parameters and locals belong in a function's table.
  auto raised = raisedBy([] { makeFunction("X", SymbolKind::Macro, {makeVariable("v", 1)}, {}); });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->kind, MessageKind::Internal);
}

TEST_F(SymbolTest, ExpansionSubstitutesParametersAndNumbersLocals) {
  const Token *trigger = questionToken();
  // The body mixes what must change with what must not: ?L and "?  X" are replaced, while the bare
  // X, the unknown ?Y, the ?1 and the lone trigger stay. plainTokensOf makes ";" a single token,
  // so the text behind it is scanned as well.
  FunctionTypeSymbol *f =
      makeFunction("F", SymbolKind::FunctionMacro, {makeParameter("X", 0), makeLocal("L")},
                   plainTokensOf("?L: mov ?  X, X ; ?Y ?1 ?\n"));
  TokenVector first;
  f->expandFunction(first, {tokensOf("r1")}, trigger);
  EXPECT_EQ(textOf(first), "L000: mov r1, X ; ?Y ?1 ?\n");
  // The number moves on once per expansion, so the next one gets L001 and labels of two expansions
  // do not clash.
  EXPECT_EQ(expansionNumber(), 1);
  TokenVector second;
  f->expandFunction(second, {tokensOf("(a, b)")}, trigger);
  EXPECT_EQ(textOf(second), "L001: mov (a, b), X ; ?Y ?1 ?\n");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second[0]->kind(), TokenKind::Identifier);

  // A function without parameters or locals does not advance the number.
  FunctionTypeSymbol *plain = makeFunction("P", SymbolKind::Macro, {}, tokensOf("nop ?L\n"));
  TokenVector third;
  plain->expandFunction(third, {}, trigger);
  EXPECT_EQ(textOf(third), "nop ?L\n");
  EXPECT_EQ(expansionNumber(), 2);
  // Parameters alone do advance it.
  FunctionTypeSymbol *withParameter =
      makeFunction("Q", SymbolKind::Macro, {makeParameter("A", 0)}, tokensOf("?A\n"));
  TokenVector fourth;
  withParameter->expandFunction(fourth, {tokensOf("1")}, trigger);
  EXPECT_EQ(expansionNumber(), 3);

  // This function has symbols to convert, and a null trigger is then an internal error, not a
  // request to leave the body as it is.
  auto raised = raisedBy([&] {
    TokenVector out;
    f->expandFunction(out, {tokensOf("r1")}, nullptr);
  });
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->kind, MessageKind::Internal);
}

TEST_F(SymbolTest, LocalLabelsArePaddedAndStopAtTheLimit) {
  LocalSymbol *local = makeLocal("lbl");
  // Padding fills up to three digits and never cuts: 7 gives 007, while 1234 stays whole. 65534 is
  // the last number that still yields a label.
  const std::pair<int32_t, std::string> cases[] = {{0, "lbl000"},     {7, "lbl007"},
                                                   {42, "lbl042"},    {999, "lbl999"},
                                                   {1234, "lbl1234"}, {65534, "lbl65534"}};
  for (const auto &[number, label] : cases) {
    setExpansionNumber(number);
    TokenVector out;
    local->getTokens(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->text(), label);
  }
  setExpansionNumber(65535);
  expectRaises(MessageId::TooManyMacroExpansions, [&] {
    TokenVector out;
    local->getTokens(out);
  });
  // The whole expansion fails: nothing of the body is produced.
  FunctionTypeSymbol *f =
      makeFunction("F", SymbolKind::Macro, {makeLocal("L")}, tokensOf("a ?L b\n"));
  TokenVector result;
  expectRaises(MessageId::TooManyMacroExpansions,
               [&] { f->expandFunction(result, {}, questionToken()); });
  // The leading "a" gives this check its force: it stands before the local that fails, yet must
  // not be left in the result.
  EXPECT_TRUE(result.empty());
}

TEST_F(SymbolTest, EqualsComparesTheDefinition) {
  // Builds a new symbol on each call, so equality can come only from the contents, not from a
  // shared address.
  auto object = [](const std::string &text) { return makePreprocessObject("A", tokensOf(text)); };
  EXPECT_TRUE(object("1 + 2")->equals(*object("1 + 2")));
  // Blank tokens differ: one blank versus two.
  EXPECT_FALSE(object("1 + 2")->equals(*object("1  + 2")));
  // Name and kind count too: the same tokens under B differ, and so does a predefined symbol with
  // the same name and tokens.
  EXPECT_FALSE(object("1 + 2")->equals(*makePreprocessObject("B", tokensOf("1 + 2"))));
  EXPECT_FALSE(object("1")->equals(*makePredefined("A", tokensOf("1"))));

  auto fn = [](std::vector<std::string> names, const std::string &text) {
    return makePreprocessFunction("F", names, tokensOf(text));
  };
  EXPECT_TRUE(fn({"a", "b"}, "a+b")->equals(*fn({"a", "b"}, "a+b")));
  // Parameter names are compared in order, even when the bodies are identical.
  EXPECT_FALSE(fn({"a", "b"}, "a+b")->equals(*fn({"b", "a"}, "a+b")));
  EXPECT_FALSE(fn({"a", "b"}, "a+b")->equals(*fn({"a", "c"}, "a+b")));
  // A trailing blank in the body is enough to make two definitions unequal.
  EXPECT_FALSE(fn({"a"}, "a")->equals(*fn({"a"}, "a ")));
  EXPECT_FALSE(fn({}, "1")->equals(*object("1")));

  // The index belongs to a parameter's definition, but the current value does not belong to a
  // variable's: v with 1 equals v with 2.
  EXPECT_TRUE(makeParameter("p", 1)->equals(*makeParameter("p", 1)));
  EXPECT_FALSE(makeParameter("p", 1)->equals(*makeParameter("p", 2)));
  EXPECT_TRUE(makeVariable("v", 1)->equals(*makeVariable("v", 2)));
  EXPECT_FALSE(makeVariable("v", 1)->equals(*makeLocal("v")));
}

TEST_F(SymbolTest, PreprocessReplacementChecksAndPasting) {
  // An empty error means that the definition must be accepted.
  struct Case {
    std::string replacement;
    std::optional<MessageId> error;
  };
  // A lone ## is both first and last; it is reported as standing at the start.
  const Case objectCases[] = {{"## a", MessageId::PasteAtDefinitionStart},
                              {"a ##", MessageId::PasteAtDefinitionEnd},
                              {"##", MessageId::PasteAtDefinitionStart},
                              {"a ## b", std::nullopt}};
  for (const Case &c : objectCases) {
    auto raised = raisedBy([&] { makePreprocessObject("A", tokensOf(c.replacement)); });
    EXPECT_EQ(raised.has_value(), c.error.has_value()) << c.replacement;
    // The message is compared only when both sides have one; a mismatch was already recorded
    // above, and neither optional is read while empty.
    if (raised && c.error) {
      EXPECT_EQ(raised->index, indexOf(*c.error)) << c.replacement;
    }
  }
  // An object-like list is pasted once, at definition.
  TokenVector pasted;
  // The blanks around each ## go with it: "x ## 1" becomes x1, "+ ## =" becomes += and "1 ## 2"
  // becomes 12, while the blank before the plus stays.
  makePreprocessObject("A", tokensOf("x ## 1 + ## = 1 ## 2"))->getTokens(pasted);
  ASSERT_EQ(textOf(pasted), "x1 += 12");
  EXPECT_EQ(pasted[0]->kind(), TokenKind::Identifier);
  EXPECT_EQ(pasted.back()->kind(), TokenKind::Number);
  // Names and numbers pasted: the joined text is scanned again, so it is one
  // identifier only when every character of it may stand in one.
  const std::pair<std::string, std::vector<TokenKind>> pasteCases[] = {
      {"ab ## cd", {TokenKind::Identifier}},
      {"_ ## 0x1F", {TokenKind::Identifier}},
      {"x ## 1.5", {TokenKind::Identifier, TokenKind::Number}},
      {"1 ## ab", {TokenKind::Number}}};
  for (const auto &[replacement, kinds] : pasteCases) {
    TokenVector tokens;
    makePreprocessObject("P", tokensOf(replacement))->getTokens(tokens);
    std::vector<TokenKind> found;
    for (const Token *token : tokens)
      found.push_back(token->kind());
    EXPECT_EQ(found, kinds) << replacement;
    // Builds the expected text from what precedes the first blank and what follows the last: "x ##
    // 1.5" gives x1.5, whose text is joined although it makes two tokens.
    EXPECT_EQ(textOf(tokens), replacement.substr(0, replacement.find(' ')) +
                                  replacement.substr(replacement.rfind(' ') + 1))
        << replacement;
  }

  // In a function-like body # must be followed by a parameter, with blanks allowed between. Only x
  // is a parameter here, so #y, # 1 and a # at the end all fail alike.
  const Case functionCases[] = {{"#x", std::nullopt},
                                {"# x", std::nullopt},
                                {"#y", MessageId::ParameterMissingAfterStringize},
                                {"x #", MessageId::ParameterMissingAfterStringize},
                                {"# 1", MessageId::ParameterMissingAfterStringize},
                                {"## x", MessageId::PasteAtDefinitionStart},
                                {"x ##", MessageId::PasteAtDefinitionEnd}};
  for (const Case &c : functionCases) {
    auto raised = raisedBy([&] { makePreprocessFunction("F", {"x"}, tokensOf(c.replacement)); });
    EXPECT_EQ(raised.has_value(), c.error.has_value()) << c.replacement;
    if (raised && c.error) {
      EXPECT_EQ(raised->index, indexOf(*c.error)) << c.replacement;
    }
  }
}

TEST_F(SymbolTest, PreprocessFunctionSubstitution) {
  PreprocessFunctionSymbol *concat = makePreprocessFunction("C", {"a", "b"}, tokensOf("a##b"));
  PreprocessFunctionSymbol *quote = makePreprocessFunction("S", {"x"}, tokensOf("#x"));
  PreprocessFunctionSymbol *zero = makePreprocessFunction("Z", {}, tokensOf("0"));
  // Takes the base type, so each expansion goes through the interface shared by all symbols, and
  // starts from an empty result.
  auto expand = [](Symbol *macro, const ArgumentList &arguments) {
    TokenVector result;
    macro->expandMacro(result, arguments);
    return result;
  };
  TokenVector joined = expand(concat, {tokensOf("x"), tokensOf("1")});
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0]->text(), "x1");
  EXPECT_EQ(joined[0]->kind(), TokenKind::Identifier);
  // The text alone would hide the difference: + and = end up side by side but remain two tokens,
  // while x and 1 above merged into one identifier.
  EXPECT_EQ(textOf(expand(concat, {tokensOf("+"), tokensOf("=")})), "+=");
  EXPECT_EQ(expand(concat, {tokensOf("+"), tokensOf("=")}).size(), 2u);
  // An empty argument leaves ## without a neighbour, so the definition-time messages can also
  // appear during expansion: an empty a leaves it at the start, an empty b at the end.
  expectRaises(MessageId::PasteAtDefinitionStart, [&] { expand(concat, {{}, tokensOf("1")}); });
  expectRaises(MessageId::PasteAtDefinitionEnd, [&] { expand(concat, {tokensOf("1"), {}}); });

  TokenVector string = expand(quote, {tokensOf(" a ")});
  ASSERT_EQ(string.size(), 1u);
  // The argument's outer blanks are kept inside the quotes.
  EXPECT_EQ(string[0]->text(), "\" a \"");
  EXPECT_EQ(string[0]->kind(), TokenKind::String);
  // Quotes and backslashes each gain a backslash: the five characters "a\b" become ten, including
  // the new outer quotes.
  EXPECT_EQ(textOf(expand(quote, {tokensOf("\"a\\b\"")})), "\"\\\"a\\\\b\\\"\"");

  EXPECT_EQ(textOf(expand(zero, {})), "0");
  // One empty argument still counts as one, which is too many for Z with no parameters. The
  // message carries the macro's name.
  expectRaises(
      MessageId::DefineArgumentCount, [&] { expand(zero, {{}}); }, "Z");
  expectRaises(
      MessageId::DefineArgumentCount, [&] { expand(quote, {}); }, "S");
  expectRaises(
      MessageId::DefineArgumentCount,
      [&] {
        expand(quote, {tokensOf("a"), tokensOf("b")});
      },
      "S");
}

// The C dialect's substitution: which arguments are taken expanded, empty
// operands of '##', the comma elision and C's stringizing. `expanded` stands
// for the pre-expanded arguments: each argument with "!" appended. Blanks
// are left out of the compared text.
TEST_F(SymbolTest, CDialectSubstitution) {
  struct Case {
    const char *name;
    std::vector<std::string> parameters;
    bool variadic;
    const char *replacement;
    std::vector<std::string> arguments;
    const char *expected;
  };
  const Case cases[] = {
      {"expanded when alone", {"x"}, false, "[x]", {"a"}, "[a!]"},
      {"raw next to #", {"x"}, false, "#x", {"a"}, "\"a\""},
      {"raw on both sides of ##", {"x", "y"}, false, "x ## y", {"a", "b"}, "ab"},
      {"empty left of ##", {"x", "y"}, false, "x ## y c", {"", "b"}, "bc"},
      {"empty right of ##", {"x", "y"}, false, "x ## y c", {"a", ""}, "ac"},
      {"both empty", {"x", "y"}, false, "[x ## y]", {"", ""}, "[]"},
      {"chain over an empty middle", {"x", "y", "z"}, false, "x ## y ## z", {"a", "", "b"}, "ab"},
      {"variable arguments joined",
       {"a", "__VA_ARGS__"},
       true,
       "f(__VA_ARGS__)",
       {"1", "2", "3"},
       "f(2,3!)"},
      {"left out: comma elided",
       {"a", "__VA_ARGS__"},
       true,
       "f(a, ## __VA_ARGS__)",
       {"1"},
       "f(1!)"},
      {"given empty: comma kept",
       {"a", "__VA_ARGS__"},
       true,
       "f(a, ## __VA_ARGS__)",
       {"1", ""},
       "f(1!,)"},
      {"given: comma kept",
       {"a", "__VA_ARGS__"},
       true,
       "f(a, ## __VA_ARGS__)",
       {"1", "2"},
       "f(1!,2)"},
      {"only variable, () leaves them out",
       {"__VA_ARGS__"},
       true,
       "f(0, ## __VA_ARGS__)",
       {},
       "f(0)"},
      {"stringized blanks", {"x"}, false, "#x", {"  a   +  b  "}, "\"a + b\""},
      {"escapes only in constants", {"x"}, false, "#x", {"\\n \"q\""}, "\"\\n \\\"q\\\"\""},
  };
  for (const Case &c : cases) {
    PreprocessFunctionSymbol *macro =
        makePreprocessFunction("F", c.parameters, tokensOf(c.replacement), c.variadic);
    ArgumentList arguments;
    for (const std::string &argument : c.arguments)
      arguments.push_back(tokensOf(argument));
    const PreprocessFunctionSymbol::VariableArguments variable = macro->gatherArguments(arguments);
    ArgumentList marked;
    for (const TokenVector &argument : arguments) {
      marked.push_back(argument);
      if (!argument.empty())
        marked.back().push_back(intern("!", TokenKind::Exclamation));
    }
    std::vector<const TokenVector *> expanded;
    for (const TokenVector &argument : marked)
      expanded.push_back(&argument);
    TokenVector result;
    macro->expandCArguments(result, arguments, expanded, variable);
    std::string text;
    for (const Token *token : result)
      if (!token->is(TokenKind::Blank))
        text += token->text();
    EXPECT_EQ(text, c.expected) << c.name;
  }
  // The count: too few named arguments, or too many without "...".
  PreprocessFunctionSymbol *two = makePreprocessFunction("G", {"a", "b", "__VA_ARGS__"}, {}, true);
  ArgumentList one{tokensOf("1")};
  expectRaises(
      MessageId::DefineArgumentCount, [&] { two->gatherArguments(one); }, "G");
  PreprocessFunctionSymbol *fixed = makePreprocessFunction("H", {"a"}, {});
  ArgumentList many{tokensOf("1"), tokensOf("2")};
  expectRaises(
      MessageId::DefineArgumentCount, [&] { fixed->gatherArguments(many); }, "H");
}

// The C dialect's arguments are token sequences (the blanks at their ends
// dropped, "( )" the same as "()"), and __VA_OPT__ stands for its tokens only
// when the variable arguments, expanded, hold one. Here the arguments are
// their own expansion and the blanks are compared.
TEST_F(SymbolTest, CDialectArgumentEndsAndOptionalTokens) {
  struct Case {
    const char *name;
    std::vector<std::string> parameters;
    const char *replacement;
    std::vector<std::string> arguments;
    const char *expected;
  };
  const std::string va = "__VA_ARGS__";
  const Case cases[] = {
      {"blanks at the ends dropped", {"a"}, "(a)", {"  x  y "}, "(x  y)"},
      {"blanks of the replacement kept", {"a"}, "( a )", {" x"}, "( x )"},
      {"string of a trimmed argument", {"a"}, "#a", {"  x   y  "}, "\"x y\""},
      {"variable arguments joined, then trimmed",
       {va},
       "f(__VA_ARGS__)",
       {" 1", "  2 "},
       "f(1,  2)"},
      {"blanks alone are ()", {va}, "f(0, ## __VA_ARGS__)", {"  "}, "f(0)"},
      {"elided comma takes its blanks", {"a", va}, "f(a , ## __VA_ARGS__)", {"1"}, "f(1)"},
      {"comma, then the arguments as written",
       {"a", va},
       "f(a,##__VA_ARGS__)",
       {"1", " 2"},
       "f(1, 2)"},
      {"comma, no blank written", {"a", va}, "f(a,##__VA_ARGS__)", {"1", "2"}, "f(1,2)"},
      {"__VA_OPT__ with arguments",
       {"a", va},
       "o(a __VA_OPT__(,) __VA_ARGS__)",
       {"x", "y"},
       "o(x , y)"},
      {"__VA_OPT__ left out", {"a", va}, "o(a __VA_OPT__(,) __VA_ARGS__)", {"x"}, "o(x  )"},
      {"__VA_OPT__ given empty", {"a", va}, "o(a __VA_OPT__(,) __VA_ARGS__)", {"x", ""}, "o(x  )"},
      {"__VA_OPT__ nested parentheses", {va}, "[__VA_OPT__((__VA_ARGS__))]", {"1", "2"}, "[(1,2)]"},
      {"__VA_OPT__ pasted on the right", {"a", va}, "[a ## __VA_OPT__(b) c]", {"q", "1"}, "[qb c]"},
      {"__VA_OPT__ empty on the right of ##", {"a", va}, "[a ## __VA_OPT__(b) c]", {"q"}, "[q c]"},
      {"__VA_OPT__ pasted on the left", {"a", va}, "[__VA_OPT__(b) ## a c]", {"q", "1"}, "[bq c]"},
      {"__VA_OPT__ empty on the left of ##", {"a", va}, "[__VA_OPT__(b) ## a c]", {"q"}, "[q c]"},
  };
  for (const Case &c : cases) {
    PreprocessFunctionSymbol *macro = makePreprocessFunction(
        "F", c.parameters, tokensOf(c.replacement), c.parameters.back() == va);
    ArgumentList arguments;
    for (const std::string &argument : c.arguments)
      arguments.push_back(tokensOf(argument));
    const PreprocessFunctionSymbol::VariableArguments variable = macro->gatherArguments(arguments);
    std::vector<const TokenVector *> expanded;
    for (const TokenVector &argument : arguments)
      expanded.push_back(&argument);
    TokenVector result;
    macro->expandCArguments(result, arguments, expanded, variable);
    EXPECT_EQ(textOf(result), c.expected) << c.name;
  }
  // A macro of no parameters takes "( )" as no argument.
  PreprocessFunctionSymbol *none = makePreprocessFunction("Z", {}, tokensOf("z"));
  ArgumentList blanks{tokensOf(" ")};
  none->gatherArguments(blanks);
  EXPECT_TRUE(blanks.empty());
}

TEST_F(SymbolTest, ValueAndTokenListSymbols) {
  ValueTypeSymbol *variable = makeVariable("v", -5);
  EXPECT_EQ(variable->getValue(), -5);
  // This value is 2 to the power 32, so storage of only 32 bits would return 0. setValue also
  // returns the value it stored.
  EXPECT_EQ(variable->setValue(0x100000000LL), 0x100000000LL);
  EXPECT_EQ(variable->getValue(), 0x100000000LL);
  EXPECT_EQ(variable->getKind(), SymbolKind::Variable);

  AssignSymbol *assigned = makeAssign("t", tokensOf("a b"));
  // Assigning replaces the old list; appending would give "a bc" below.
  assigned->assignTokens(tokensOf("c"));
  TokenVector out;
  assigned->getTokens(out);
  EXPECT_EQ(textOf(out), "c");

  ReservedSymbol *reserved = makeReserved("endm", 43);
  EXPECT_EQ(reserved->reservedId(), 43);
  EXPECT_EQ(makeParameter("p", 4)->parameterIndex(), 4);
}

TEST_F(SymbolTest, UnsupportedOperationsAreInternalErrors) {
  Symbol *variable = makeVariable("v", 1);
  Symbol *local = makeLocal("l");
  // All calls go through Symbol pointers, where every operation can be named, but a variable or
  // local supports only some of them. The others must raise an internal error instead of returning
  // a default.
  const std::vector<std::function<void()>> calls = {
      [&] {
        TokenVector out;
        variable->getTokens(out);
      },
      [&] { variable->reservedId(); },
      [&] { local->getValue(); },
      [&] { local->setValue(1); },
      [&] { variable->selectOverload(0); },
      [&] { variable->addOverload(local); },
      [&] { local->assignTokens({}); },
      [&] { local->parameterIndex(); },
      [&] { local->getParameterCount(); },
      [&] {
        TokenVector out;
        variable->expandMacro(out, {});
      },
      [&] {
        TokenVector out;
        variable->expandFunction(out, {}, questionToken());
      },
  };
  for (const auto &call : calls) {
    auto raised = raisedBy(call);
    // Ends the test at the first call that raises nothing, because the next line reads the stored
    // message.
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->kind, MessageKind::Internal);
  }
}

TEST_F(SymbolTest, FactoriesCutLongNamesAndTheRegistryIsReleased) {
  const std::string longName(1500, 'n');
  // Later checks are relative to this count, since warnings from earlier tests may still be
  // included.
  const int32_t before = messageManager().warningCount();
  EXPECT_EQ(makeVariable(longName, 1)->getName().size(), kIdentifierLimit);
  EXPECT_EQ(messageManager().warningCount(), before + 1);
  // Reserved words are exempt.
  EXPECT_EQ(makeReserved(longName, 0)->getName().size(), longName.size());
  // A name exactly at the limit passes uncut, so the warning count stays where the first name left
  // it.
  EXPECT_EQ(makeVariable(std::string(1024, 'n'), 1)->getName().size(), kIdentifierLimit);
  EXPECT_EQ(messageManager().warningCount(), before + 1);
  {
    // While this object lives the limit is lifted: all 1,500 characters are kept and no warning is
    // added.
    testing::NoIdentifierLimit unlimited;
    EXPECT_EQ(makeLocal(longName)->getName(), longName);
    EXPECT_EQ(messageManager().warningCount(), before + 1);
  }
  // Checked first, so that the zero below proves a release and not a registry that was empty all
  // along. TearDown then releases once more, with nothing left to drop.
  EXPECT_GT(registeredSymbolCount(), 0u);
  releaseSymbols();
  EXPECT_EQ(registeredSymbolCount(), 0u);
}

} // namespace
} // namespace kolma
