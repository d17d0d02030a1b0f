#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::foundation {

class StringsTableError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One compiled string table (a gettext .mo file, made by msgfmt from the bundle's .po sources).
// Read with our own strict reader: the C library's gettext translates nothing in the C locale,
// where the programs often run.
class StringsTable {
  public:
    // Throws StringsTableError for a file that is unreadable, truncated or not a string table.
    static StringsTable read(const std::filesystem::path& path);
    static StringsTable parse(std::string_view bytes);

    // The translation of the key, or nothing when the table has no (non-empty) entry for it.
    std::optional<std::string> lookup(std::string_view key) const;
    std::size_t size() const { return entries_.size(); }

  private:
    std::unordered_map<std::string, std::string> entries_;
};

}  // namespace platform::foundation
