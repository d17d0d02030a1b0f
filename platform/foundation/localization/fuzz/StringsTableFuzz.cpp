// libFuzzer entry for the .mo reader: string tables are files in bundles, which anyone who can
// write the bundle can damage. A bad table is refused with a StringsTableError; a good one
// answers look-ups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/localization/StringsTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::foundation::StringsTable;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const StringsTable table = StringsTable::parse(bytes);
        for (std::string_view key : {"", "key", "Send", "Cancel"}) {
            if (auto value = table.lookup(key); value && value->empty()) std::abort();
        }
    } catch (const platform::foundation::StringsTableError&) {
        // Refusing the table is a fine outcome.
    }
    return 0;
}
