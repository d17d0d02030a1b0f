#pragma once

#include <string>
#include <string_view>

// The flag of an ISO region code ("CH" gives the Swiss flag): each scalar moved up to its
// regional indicator. A code the platform does not list as an ISO region, lower-case ones
// included, gives the white flag.
std::string flagEmoji(std::string_view regionCode);
