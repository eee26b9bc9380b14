/*
 * Checks the message catalogue row by row: a format must have the fixed prefix and final newline,
 * at most two placeholders and a code that no other row uses, and the row's index alone must
 * settle its kind.
 */
#include "app/error.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace kolma {
namespace {

TEST(Catalogue, EveryRowHasTheExactFormat) {
  const std::regex shape("KOLMA-(Fatal|Error|Warning|Internal)-[0-9]{3} : [^\n]*\n");
  std::set<std::string> codes;
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
    const CatalogueEntry& entry = catalogueEntry(i);
    const std::string format(entry.format);
    EXPECT_EQ(entry.index, i);
    EXPECT_TRUE(std::regex_match(format, shape)) << format;
    size_t placeholders = 0;
    for (size_t at = format.find("%s"); at != std::string::npos; at = format.find("%s", at + 2))
      ++placeholders;
    EXPECT_LE(placeholders, 2u) << format;
    // The code before the first " : " is the key, so two rows sharing KOLMA-Fatal-012 fail even if
    // their texts differ.
    EXPECT_TRUE(codes.insert(format.substr(0, format.find(" : "))).second) << format;
  }
}

TEST(Catalogue, KindRangesByIndex) {
  for (int32_t i = 0; i < kCatalogueSize; ++i) {
    MessageKind expected = i <= 34   ? MessageKind::Fatal
                           : i <= 86 ? MessageKind::Error
                           : i <= 98 ? MessageKind::Warning
                                     : MessageKind::Internal;
    EXPECT_EQ(catalogueEntry(i).kind, expected) << i;
  }
}

} // namespace
} // namespace kolma
