/*
 * Checks how the parsing framework tells reserved words from macros using two symbol tables.
 * Reserved words and macros are entered in the first table, and a macro that is also in the
 * second, active table is hidden from lookup. The small parser class fills in the token-reading
 * methods from a buffer, but the lookups take interned tokens directly, so its text can stay
 * empty.
 */
#include "pass/kolma_parsing_framework.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "symbols/symbol.h"
#include "symbols/symbol_table.h"
#include "text/token_stream.h"

namespace kolma {
namespace {

using testing::tokensOf;

// A framework over a token buffer with the two tables of a pass.
class TableParser : public KolmaParsingFramework {
public:
  TableParser(SymbolTable &symbols, SymbolTable &active, const std::string &text)
      : KolmaParsingFramework(symbols, active), buffer_(tokensOf(text)) {}
  const Token *next() override { return buffer_.next(); }
  void unget(const Token *token) override { buffer_.unget(token); }
  const Token *nextNonBlank() override { return buffer_.skipBlanks(); }
  void skipLine() override { buffer_.skipLine(); }

private:
  TokenBuffer buffer_;
};

class TableParserTest : public ::testing::Test {
protected:
  // The tables are locals of the test body and are gone by now, so no table still holds a symbol
  // when the symbols are released.
  void TearDown() override { releaseSymbols(); }
};

TEST_F(TableParserTest, ReservedWordsAndMacroLookup) {
  SymbolTable symbols;
  SymbolTable active;
  symbols.addPreprocessorReservedWords();
  Symbol *macro = makePreprocessObject("M", tokensOf("1"));
  symbols.add(macro);
  TableParser parser(symbols, active, "");
  const Token *define = intern("define", TokenKind::Identifier);
  const Token *m = intern("M", TokenKind::Identifier);
  EXPECT_TRUE(parser.isReservedWord(define, PreprocessorWord::Define));
  // Word 0 stands for any reserved word; M and an unknown name still fail it below.
  EXPECT_TRUE(parser.isReservedWord(define, 0));
  EXPECT_FALSE(parser.isReservedWord(define, PreprocessorWord::If));
  EXPECT_FALSE(parser.isReservedWord(m, 0));
  EXPECT_FALSE(parser.isReservedWord(intern("nothing", TokenKind::Identifier), 0));

  EXPECT_EQ(parser.lookupMacro(m), macro);
  // While a macro is active its name finds nothing, which keeps it from being expanded inside
  // itself; removing it makes it visible again.
  active.add(macro);
  EXPECT_EQ(parser.lookupMacro(m), nullptr);
  active.remove(macro);
  EXPECT_EQ(parser.lookupMacro(m), macro);
  EXPECT_EQ(parser.lookupMacro(intern("undefined", TokenKind::Identifier)), nullptr);

  MacroProcessSymbolTable macroSymbols;
  MacroProcessSymbolTable macroActive;
  macroSymbols.addMacroProcessorReservedWords();
  TableParser macroParser(macroSymbols, macroActive, "");
  EXPECT_TRUE(macroParser.isReservedWord(intern("ENDM", TokenKind::Identifier), MacroWord::Endm));
}

} // namespace
} // namespace kolma
