// The banner: the title and notice lines that head standard output, the
// processed source, the error file and the list file.
#pragma once

#include <string_view>

namespace kolma {

inline constexpr std::string_view kBannerTitle = "ORVANE Macro Preprocessor V2.02";
// The version, as the title shows it.
inline constexpr std::string_view kVersionNumber = "2.02";
static_assert(kBannerTitle.ends_with(kVersionNumber));
inline constexpr std::string_view kBannerNotice =
    "Copyright (C) ORVANE Microsystems. All rights reserved.";

} // namespace kolma
