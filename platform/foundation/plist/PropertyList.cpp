/*
 * Implements property list values in memory, together with the entry points for parsing,
 * serialising and file access. A dictionary keeps its entries in a vector and, once it is large
 * enough, a hash index from key to vector position; lookups and changes by key all go through
 * position. PlistValue::parse chooses the binary or XML reader from the first bytes, and readFile
 * and writeFile put file access around parsing and serialising.
 */
#include "platform/foundation/plist/PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <system_error>

#include "platform/foundation/plist/BinaryPropertyList.h"
#include "platform/foundation/plist/XMLPropertyList.h"
#include "platform/posix/FileContents.h"

namespace platform::foundation {

namespace {

// Small dictionaries are searched directly; an index pays off only for big ones.
constexpr std::size_t kIndexThreshold = 16;

// Files bigger than this are no property lists of ours; refusing them keeps a stray path from
// pulling gigabytes into memory.
constexpr std::size_t kMaxFileSize = 256u << 20;

std::string describe(const std::filesystem::path& path, int error) {
    return path.string() + ": " + std::strerror(error);
}

}  // namespace

// ---- PlistDictionary

PlistDictionary::PlistDictionary() = default;
// Defaulted here because the header declares this class before PlistValue is complete, and copying
// or destroying entries needs the full type. The index holds key copies and positions, not
// pointers, so it stays right in a copy.
PlistDictionary::PlistDictionary(const PlistDictionary&) = default;
PlistDictionary::PlistDictionary(PlistDictionary&&) noexcept = default;
PlistDictionary& PlistDictionary::operator=(const PlistDictionary&) = default;
PlistDictionary& PlistDictionary::operator=(PlistDictionary&&) noexcept = default;
PlistDictionary::~PlistDictionary() = default;

// Going through set means a repeated key keeps its first place and takes its last value.
PlistDictionary::PlistDictionary(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries)
        set(entry.first, entry.second);
}

// Returns entries_.size() when the key is absent. An empty index means the dictionary is small,
// not that it has no entries, so the search falls back to a scan. An index that is in use must
// therefore cover every entry.
std::size_t PlistDictionary::position(std::string_view key) const {
    if (!index_.empty()) {
        auto it = index_.find(key);
        return it == index_.end() ? entries_.size() : it->second;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) return i;
    }
    return entries_.size();
}

bool PlistDictionary::contains(std::string_view key) const {
    return position(key) != entries_.size();
}

const PlistValue* PlistDictionary::find(std::string_view key) const {
    const std::size_t i = position(key);
    return i == entries_.size() ? nullptr : &entries_[i].second;
}

// The pointer leads into entries_, so adding a key, erasing or clearing can leave it dangling.
PlistValue* PlistDictionary::find(std::string_view key) {
    const std::size_t i = position(key);
    return i == entries_.size() ? nullptr : &entries_[i].second;
}

const PlistValue& PlistDictionary::at(std::string_view key) const {
    const PlistValue* value = find(key);
    if (!value) throw PlistError("no value for key \"" + std::string(key) + "\"");
    return *value;
}

void PlistDictionary::set(std::string key, PlistValue value) {
    const std::size_t i = position(key);
    if (i != entries_.size()) {
        entries_[i].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    // The 17th entry triggers the first build, and later ones are added singly. The key is read
    // back from entries_ because the parameter has been moved from.
    if (!index_.empty()) {
        index_.emplace(entries_.back().first, entries_.size() - 1);
    } else if (entries_.size() > kIndexThreshold) {
        rebuildIndex();
    }
}

bool PlistDictionary::erase(std::string_view key) {
    const std::size_t i = position(key);
    if (i == entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    // Erasing moves every later entry down by one, which makes their indexed positions stale. The
    // rebuild also drops the index once 16 or fewer entries remain.
    rebuildIndex();
    return true;
}

void PlistDictionary::clear() {
    entries_.clear();
    index_.clear();
}

std::vector<std::string> PlistDictionary::keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const Entry& entry : entries_)
        keys.push_back(entry.first);
    return keys;
}

void PlistDictionary::rebuildIndex() {
    index_.clear();
    if (entries_.size() <= kIndexThreshold) return;
    index_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        index_.emplace(entries_[i].first, i);
}

// Keys are unique within a dictionary, so equal sizes plus a match for every entry of a are
// enough; b needs no pass of its own.
bool operator==(const PlistDictionary& a, const PlistDictionary& b) {
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const PlistDictionary::Entry& entry) {
        const PlistValue* other = b.find(entry.first);
        return other && *other == entry.second;
    });
}

// ---- PlistValue

PlistValue::PlistValue() : storage_(PlistDictionary()) {}
PlistValue::PlistValue(bool value) : storage_(value) {}
PlistValue::PlistValue(double value) : storage_(value) {}
PlistValue::PlistValue(std::string value) : storage_(std::move(value)) {}
PlistValue::PlistValue(std::string_view value) : storage_(std::string(value)) {}
// Null becomes an empty string, because constructing std::string from a null pointer is undefined.
PlistValue::PlistValue(const char* value) : storage_(std::string(value ? value : "")) {}
PlistValue::PlistValue(PlistData value) : storage_(std::move(value)) {}
PlistValue::PlistValue(PlistDate value) : storage_(value) {}
PlistValue::PlistValue(PlistArray value) : storage_(std::move(value)) {}
PlistValue::PlistValue(PlistDictionary value) : storage_(std::move(value)) {}

// Depends on Type listing the kinds in the same order as the alternatives of storage_. A kind
// added to one must be added at the same place in the other.
PlistValue::Type PlistValue::type() const {
    return static_cast<Type>(storage_.index());
}

std::string_view PlistValue::typeName() const {
    return typeName(type());
}

std::string_view PlistValue::typeName(Type type) {
    switch (type) {
        case Type::boolean:
            return "boolean";
        case Type::integer:
            return "integer";
        case Type::real:
            return "real";
        case Type::string:
            return "string";
        case Type::data:
            return "data";
        case Type::date:
            return "date";
        case Type::array:
            return "array";
        case Type::dictionary:
            return "dictionary";
    }
    return "unknown";
}

std::optional<std::int64_t> PlistValue::int64() const {
    const Integer* i = std::get_if<Integer>(&storage_);
    if (!i || i->isUnsigned) return std::nullopt;
    return static_cast<std::int64_t>(i->bits);
}

std::optional<std::uint64_t> PlistValue::uint64() const {
    const Integer* i = std::get_if<Integer>(&storage_);
    if (!i) return std::nullopt;
    // A negative number is stored as its two's complement bits, so without this test -1 would come
    // back as 18446744073709551615.
    if (!i->isUnsigned && static_cast<std::int64_t>(i->bits) < 0) return std::nullopt;
    return i->bits;
}

const PlistValue* PlistValue::find(std::string_view key) const {
    const PlistDictionary* dict = dictionary();
    return dict ? dict->find(key) : nullptr;
}

// The kinds must match as well, so integer 1 differs from real 1.0. Integers built from signed and
// unsigned types still compare equal, because isUnsigned is set only above INT64_MAX.
bool operator==(const PlistValue& a, const PlistValue& b) {
    return a.storage_ == b.storage_;
}

PlistValue PlistValue::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) throw PlistError("not a property list: no data");
    // Only the part before the version digits is compared, so a binary list of another version is
    // rejected by the binary reader for its header instead of being tried as XML.
    constexpr std::string_view binaryPrefix = "bplist";
    if (bytes.size() >= binaryPrefix.size() &&
        std::equal(binaryPrefix.begin(), binaryPrefix.end(), bytes.begin())) {
        return parseBinaryPropertyList(bytes);
    }
    return parseXMLPropertyList(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

PlistValue PlistValue::parse(std::string_view bytes) {
    return parse(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size()));
}

std::vector<std::uint8_t> PlistValue::toBinary() const {
    return writeBinaryPropertyList(*this);
}

std::string PlistValue::toXML() const {
    return writeXMLPropertyList(*this);
}

PlistValue PlistValue::readFile(const std::filesystem::path& path) {
    const auto bytes = posix::readFile(path, kMaxFileSize);
    if (!bytes) throw PlistError(bytes.message());
    // parse sees only bytes, so the path is added to its message here.
    try {
        return parse(*bytes);
    } catch (const PlistError& e) {
        throw PlistError(path.string() + ": " + e.what());
    }
}

void PlistValue::writeFile(const std::filesystem::path& path, PlistFormat format) const {
    // Serialise first: a value that cannot be written must leave the old file alone.
    std::vector<std::uint8_t> binary;
    std::string xml;
    // Points into binary or xml, which are declared outside the branches so that the buffer is
    // still alive when the file is written.
    const std::uint8_t* bytes;
    std::size_t size;
    if (format == PlistFormat::binary) {
        binary = toBinary();
        bytes = binary.data();
        size = binary.size();
    } else {
        xml = toXML();
        bytes = reinterpret_cast<const std::uint8_t*>(xml.data());
        size = xml.size();
    }

    try {
        posix::writeFileAtomically(path, std::span(bytes, size));
    } catch (const std::system_error& e) {
        throw PlistError("cannot write " + describe(path, e.code().value()));
    }
}

}  // namespace platform::foundation
