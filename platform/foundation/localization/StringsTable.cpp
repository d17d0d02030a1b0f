/*
 * Turns the bytes of a gettext .mo file into a map from key to translation. read loads the file
 * and hands it to parse, which checks the header and then fetches keys and values through Reader,
 * where offsets are checked against the file size. A failed check throws StringsTableError, so a
 * table is returned whole or not at all.
 */
#include "platform/foundation/localization/StringsTable.h"

#include <cstdint>
#include <cstring>

#include "platform/posix/FileContents.h"

namespace platform::foundation {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
// The bytes of kMagic reversed: it shows that the file was written in the other byte order, so
// Reader swaps each word it reads.
constexpr std::uint32_t kSwappedMagic = 0xde120495;

class Reader {
  public:
    Reader(std::string_view bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

    std::uint32_t word(std::size_t offset) const {
        // Comparing the bytes that remain avoids computing offset + 4, which could wrap.
        if (offset > bytes_.size() || bytes_.size() - offset < 4)
            throw StringsTableError("string table is truncated");
        std::uint32_t v;
        std::memcpy(&v, bytes_.data() + offset, 4);
        return swapped_ ? __builtin_bswap32(v) : v;
    }

    // The string an entry of a table (length, offset) points at.
    std::string_view string(std::size_t table, std::uint32_t index) const {
        const std::size_t entry = table + std::size_t{index} * 8;
        const std::uint32_t length = word(entry);
        const std::uint32_t offset = word(entry + 4);
        // The extra byte is the terminating NUL, which must lie inside the file too: length 5 at
        // offset 30 needs at least 36 bytes.
        if (offset > bytes_.size() || bytes_.size() - offset < std::size_t{length} + 1 ||
            bytes_[offset + length] != '\0')
            throw StringsTableError("string table entry lies outside the file");
        return bytes_.substr(offset, length);
    }

  private:
    std::string_view bytes_;
    bool swapped_;
};

}  // namespace

StringsTable StringsTable::read(const std::filesystem::path& path) {
    const auto bytes = posix::readFile(path, 64 << 20);
    if (!bytes)
        throw StringsTableError("cannot read string table " + path.string() + ": " +
                                bytes.reason());
    try {
        return parse(*bytes);
    } catch (const StringsTableError& e) {
        throw StringsTableError(path.string() + ": " + e.what());
    }
}

StringsTable StringsTable::parse(std::string_view bytes) {
    if (bytes.size() < 28) throw StringsTableError("not a string table");
    std::uint32_t magic;
    std::memcpy(&magic, bytes.data(), 4);
    if (magic != kMagic && magic != kSwappedMagic) throw StringsTableError("not a string table");
    const Reader reader(bytes, magic == kSwappedMagic);
    // The upper 16 bits are the major revision; a differing minor revision is accepted.
    if ((reader.word(4) >> 16) != 0) throw StringsTableError("unknown string table revision");
    const std::uint32_t count = reader.word(8);
    const std::uint32_t originals = reader.word(12);
    const std::uint32_t translations = reader.word(16);
    // Each entry takes 8 bytes in both tables, so a count the file cannot hold is refused before
    // anything is reserved.
    if (count > bytes.size() / 16) throw StringsTableError("string table is truncated");

    StringsTable table;
    table.entries_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view key = reader.string(originals, i);
        std::string_view value = reader.string(translations, i);
        // Plural entries carry their forms NUL-separated: the first form stands for the key.
        key = key.substr(0, key.find('\0'));
        value = value.substr(0, value.find('\0'));
        // The header (empty key) and untranslated entries are not translations.
        if (key.empty() || value.empty()) continue;
        // The views point into bytes, so both are copied for the table to outlive it. If a key
        // occurs twice, the first entry stays.
        table.entries_.emplace(std::string(key), std::string(value));
    }
    return table;
}

std::optional<std::string> StringsTable::lookup(std::string_view key) const {
    if (auto found = entries_.find(std::string(key)); found != entries_.end()) return found->second;
    return std::nullopt;
}

}  // namespace platform::foundation
