#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/bundle/Bundle.h"

namespace platform::foundation {

// The languages to look for, most wanted first: LANGUAGE (a colon-separated list), then LC_ALL,
// LC_MESSAGES and LANG, each also without its region ("de_CH" then "de"), then the bundle's
// development region and "en".
std::vector<std::string> preferredLocalizations(const Bundle& bundle);

// The bundle's text for `key` from `table` (empty: "Localizable"), found in
// Contents/Resources/<language>.lproj/<table>.mo of the first preferred language the bundle has.
// Without an entry: `value` when it is not
// empty, else the key itself. A damaged table counts as having no entries.
std::string localizedString(const Bundle& bundle, std::string_view key, std::string_view value = {},
                            std::string_view table = {});

// The main bundle's text for `key`, or the key itself.
std::string NSLocalizedString(std::string_view key);

}  // namespace platform::foundation
