// Option matching and acceptance: the two option tables, the argument
// markers, the exclusion rules, forwarding by tool mask, and the handlers of
// the options whose values the driver treats itself.
#pragma once

#include "driver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexdrv {

/// A row of the option tables.
struct DriverOptionSpec {
  OptionId id;
  std::string_view spec;
  std::uint16_t toolMask;
  bool upperTable;
  std::string_view syntax;      // as shown by --help, e.g. "-o file"
  std::string_view description; // one line
};

/// The text of `vexdrv --help`: the usage line and one line per option, in
/// table order.
std::string helpText();

/// An option word matched against the tables, with its argument taken.
struct MatchedOption {
  const DriverOptionSpec *row;
  std::string name;  // the spec without its marker
  std::string value; // attached or taken from the next word
  std::string word;  // the word as given
};

/// Finds the row of an option word and takes its argument (from the word
/// or from the next words). Fatal 109 when no row matches, 106 when a
/// required argument is missing.
MatchedOption matchOption(const std::string &word);

/// True when the options accepted so far forbid this one.
bool isExcluded(OptionId id);

/// Runs the own handling of an accepted option.
void handleOption(const MatchedOption &option);

/// The list sub-options of -l (listoptions.cpp).
void handleList(const MatchedOption &option);

/// The word after an option that needs one, "--" introducing the word after
/// it when allowed; fatal 106 naming the option word when there is none or
/// it is empty.
std::string takeNextWord(const std::string &optionWord, bool dashDashIntroduces);

} // namespace vexdrv
