/*
 * Converts between PlistValue trees and the bplist00 layout of header, objects, offset table and
 * 32-byte trailer. Reader checks the trailer in its constructor, then parseObject follows
 * references recursively from the top object, sharing the cycle marks and two shrinking budgets
 * across the whole parse. Writer works in two passes: flatten gives each object an index and
 * records the references of containers, then emit writes the objects in index order before the
 * offset table and trailer are added. The two functions at the end create a fresh Reader or Writer
 * for each call.
 */
#include "platform/foundation/plist/BinaryPropertyList.h"

#include "platform/foundation/text/UTF16.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::foundation {

namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

// A shared object may be referenced from many places, and each reference becomes its own value.
// Without a cap a few kilobytes of shared references unfold into gigabytes, so expansion beyond
// the objects actually present is limited.
constexpr std::uint64_t kExtraValueBudget = 1u << 18;
constexpr std::uint64_t kExtraByteBudget = 64u << 20;

[[noreturn]] void fail(const std::string& why) {
    throw PlistError("malformed binary property list: " + why);
}

// Callers pass sizes from 1 to 8; with more, the leading bytes would be shifted out. The bytes 01
// 2C give 0x012C, which is 300.
std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Holds only a view, so the input must stay alive until parse returns. The values it produces own
// copies of their strings and data.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
        if (bytes.size() < kMagic.size() ||
            std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) {
            fail("missing \"bplist00\" header");
        }
        // Header, one object of at least one byte, one offset, trailer.
        if (bytes.size() < kMagic.size() + 2 + kTrailerSize) fail("too short");
        // Trailer fields have fixed places: byte 6 is the offset width, byte 7 the reference
        // width, followed by three 8-byte numbers for object count, top object and table position.
        // The first six bytes are not looked at.
        const std::uint8_t* t = bytes.data() + bytes.size() - kTrailerSize;
        offsetSize_ = t[6];
        refSize_ = t[7];
        objectCount_ = readBigEndian(t + 8, 8);
        const std::uint64_t top = readBigEndian(t + 16, 8);
        offsetTable_ = readBigEndian(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8) fail("bad offset size in trailer");
        if (refSize_ < 1 || refSize_ > 8) fail("bad object reference size in trailer");
        const std::uint64_t tableEnd = bytes.size() - kTrailerSize;
        if (offsetTable_ <= kMagic.size() || offsetTable_ > tableEnd) {
            fail("offset table outside the file");
        }
        if (objectCount_ == 0) fail("no objects");
        // Dividing the available room, rather than multiplying the count, cannot overflow: 10
        // bytes of table with 2-byte offsets allow at most 5 objects. The width check above has to
        // come first, as it rules out a division by zero.
        if (objectCount_ > (tableEnd - offsetTable_) / offsetSize_) {
            fail("object count larger than the offset table");
        }
        if (top >= objectCount_) fail("top object out of range");
        // One-byte references reach 256 objects, numbered 0 to 255. Width 8 is skipped because
        // shifting a 64-bit value by 64 is undefined, and no 64-bit count can exceed its reach.
        if (refSize_ < 8 && objectCount_ > (std::uint64_t{1} << (8 * refSize_))) {
            fail("more objects than references can address");
        }
        top_ = top;
        // Allocated only after the count has been held against the table size, so a wrong trailer
        // cannot request a huge vector.
        onPath_.assign(objectCount_, false);
        valueBudget_ = objectCount_ + kExtraValueBudget;
        byteBudget_ = 32 * std::uint64_t{bytes.size()} + kExtraByteBudget;
    }

    PlistValue parse() { return parseObject(top_, 0); }

  private:
    // The table read itself has no bounds check, so ref must already be below objectCount_. The
    // constructor ensures that for top_ and readRef for every other reference.
    std::uint64_t objectOffset(std::uint64_t ref) const {
        const std::uint64_t offset =
            readBigEndian(bytes_.data() + offsetTable_ + ref * offsetSize_, offsetSize_);
        if (offset < kMagic.size() || offset >= offsetTable_) fail("object offset out of range");
        return offset;
    }

    // Makes sure [pos, pos + size) lies in the object area and returns a pointer to it.
    const std::uint8_t* need(std::uint64_t pos, std::uint64_t size) const {
        // Written as a subtraction because pos + size could wrap for a huge size; the first test
        // keeps the subtraction from going below zero.
        if (pos > offsetTable_ || size > offsetTable_ - pos) fail("object runs past its area");
        return bytes_.data() + pos;
    }

    // Charges one value plus its payload, again for each reference to a shared object. Callers
    // charge before they copy the payload or reserve a container, so the limits take effect before
    // the memory is used.
    void spend(std::uint64_t bytes) {
        if (valueBudget_ == 0) fail("too many values (shared objects expand too far)");
        --valueBudget_;
        if (bytes > byteBudget_) fail("too much data (shared objects expand too far)");
        byteBudget_ -= bytes;
    }

    // The element count of data, strings and containers: the marker's low nibble, or when that is
    // 0xF an integer object that follows. pos is moved past the count.
    std::uint64_t readCount(std::uint8_t marker, std::uint64_t& pos) const {
        const std::uint8_t low = marker & 0x0F;
        // Marker 0x53 means a count of 3. The bytes 5F 10 14 mean 20: the nibble is 0xF, 0x10
        // announces a one-byte integer, and 0x14 is its value.
        if (low != 0x0F) return low;
        const std::uint8_t intMarker = *need(pos, 1);
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) fail("bad length field");
        const std::size_t size = std::size_t{1} << (intMarker & 0x0F);
        const std::uint64_t count = readBigEndian(need(pos + 1, size), size);
        pos += 1 + size;
        return count;
    }

    std::uint64_t readRef(std::uint64_t pos) const {
        const std::uint64_t ref = readBigEndian(need(pos, refSize_), refSize_);
        if (ref >= objectCount_) fail("object reference out of range");
        return ref;
    }

    // Checks that count items of itemSize bytes fit from pos on, without overflowing.
    void needItems(std::uint64_t pos, std::uint64_t count, std::uint64_t itemSize) const {
        // Callers run this before they multiply count, which keeps products such as count *
        // refSize_ within 64 bits, because count is then no larger than the object area.
        if (count > (offsetTable_ - std::min(pos, offsetTable_)) / itemSize) {
            fail("count larger than the data that follows");
        }
    }

    // The high nibble of the marker selects the kind, the low nibble its size or count. Depth is 0
    // for the top object and grows by one for each enclosing container.
    PlistValue parseObject(std::uint64_t ref, std::size_t depth) {
        if (depth > PlistValue::maxDepth) fail("nested too deeply");
        // The flag is set only while a container's children are being parsed. That catches cycles,
        // yet lets two siblings refer to the same object.
        if (onPath_[ref]) fail("object contains itself");
        std::uint64_t pos = objectOffset(ref);
        const std::uint8_t marker = *need(pos, 1);
        ++pos;
        const std::uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
            case 0x0:
                spend(0);
                if (marker == 0x08) return PlistValue(false);
                if (marker == 0x09) return PlistValue(true);
                fail(marker == 0x00 ? "null objects are not supported" : "unknown object type");
            case 0x1: {
                spend(0);
                if (low > 4) fail("bad integer size");
                const std::size_t size = std::size_t{1} << low;
                const std::uint8_t* p = need(pos, size);
                // Shorter integers are read as unsigned, so a single byte FF is 255. Negative
                // numbers need the 8-byte or 16-byte form.
                if (size < 8) return PlistValue(readBigEndian(p, size));
                if (size == 8) return PlistValue(static_cast<std::int64_t>(readBigEndian(p, 8)));
                // 128-bit integers: writers use them for unsigned values above INT64_MAX.
                const std::uint64_t high = readBigEndian(p, 8);
                const std::uint64_t lowBits = readBigEndian(p + 8, 8);
                if (high == 0) return PlistValue(lowBits);
                // A high half of all ones above a low half with its top bit set is just the sign
                // extension of a negative 64-bit number; sixteen FF bytes are -1.
                if (high == ~std::uint64_t{0} && (lowBits >> 63) != 0) {
                    return PlistValue(static_cast<std::int64_t>(lowBits));
                }
                fail("integer outside the 64-bit range");
            }
            case 0x2: {
                spend(0);
                if (low == 2) {
                    const std::uint32_t bits =
                        static_cast<std::uint32_t>(readBigEndian(need(pos, 4), 4));
                    float f;
                    std::memcpy(&f, &bits, sizeof f);
                    return PlistValue(static_cast<double>(f));
                }
                if (low == 3) {
                    const std::uint64_t bits = readBigEndian(need(pos, 8), 8);
                    double d;
                    std::memcpy(&d, &bits, sizeof d);
                    return PlistValue(d);
                }
                fail("bad real size");
            }
            case 0x3: {
                spend(0);
                if (marker != 0x33) fail("bad date size");
                const std::uint64_t bits = readBigEndian(need(pos, 8), 8);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                return PlistValue(PlistDate{d});
            }
            case 0x4: {
                const std::uint64_t count = readCount(marker, pos);
                needItems(pos, count, 1);
                spend(count);
                const std::uint8_t* p = need(pos, count);
                return PlistValue(PlistData(p, p + count));
            }
            case 0x5: {
                const std::uint64_t count = readCount(marker, pos);
                needItems(pos, count, 1);
                spend(count);
                const std::uint8_t* p = need(pos, count);
                for (std::uint64_t i = 0; i < count; ++i) {
                    // The bytes become the string unchanged, which gives valid UTF-8 only while
                    // each is below 0x80.
                    if (p[i] >= 0x80) fail("non-ASCII byte in an ASCII string");
                }
                return PlistValue(std::string(reinterpret_cast<const char*>(p), count));
            }
            case 0x6: {
                const std::uint64_t count = readCount(marker, pos);
                needItems(pos, count, 2);
                // Three UTF-8 bytes per unit is the worst case: a single unit needs up to 3, and a
                // surrogate pair spends two units on 4.
                spend(count * 3);
                return PlistValue(readUTF16(need(pos, count * 2), count));
            }
            case 0x8: {
                // Keyed archives' object references; shown the way XML property lists write them.
                spend(0);
                // The nibble holds the size minus one, so 0x80 is followed by one byte and 0x83 by
                // four. Writer has no UID form and writes the result back as an ordinary
                // dictionary.
                const std::size_t size = low + 1u;
                if (size > 8) fail("bad UID size");
                PlistDictionary uid;
                uid.set("CF$UID", PlistValue(readBigEndian(need(pos, size), size)));
                return PlistValue(std::move(uid));
            }
            case 0xA:
            case 0xC: {  // Sets have no type of their own here; their members become an array.
                const std::uint64_t count = readCount(marker, pos);
                needItems(pos, count, refSize_);
                // Charged at the in-memory size, since a reference of one byte turns into a whole
                // PlistValue. This has to precede the reserve below.
                spend(count * sizeof(PlistValue));
                PlistArray array;
                array.reserve(count);
                // If a child fails, the mark stays set, which does no harm because the exception
                // ends the whole parse.
                onPath_[ref] = true;
                for (std::uint64_t i = 0; i < count; ++i) {
                    array.push_back(parseObject(readRef(pos + i * refSize_), depth + 1));
                }
                onPath_[ref] = false;
                return PlistValue(std::move(array));
            }
            case 0xD: {
                const std::uint64_t count = readCount(marker, pos);
                needItems(pos, count, 2 * std::uint64_t{refSize_});
                spend(count * sizeof(PlistDictionary::Entry));
                PlistDictionary dict;
                onPath_[ref] = true;
                for (std::uint64_t i = 0; i < count; ++i) {
                    PlistValue key = parseObject(readRef(pos + i * refSize_), depth + 1);
                    if (!key.isString()) fail("dictionary key is not a string");
                    // All key references come first, then all value references. With 3 entries and
                    // 1-byte references, the key of entry 0 is at pos and its value at pos + 3.
                    PlistValue value =
                        parseObject(readRef(pos + (count + i) * refSize_), depth + 1);
                    // A repeated key overwrites the earlier value, so the dictionary can end up
                    // with fewer than count entries.
                    dict.set(std::move(*key.string()), std::move(value));
                }
                onPath_[ref] = false;
                return PlistValue(std::move(dict));
            }
            default:
                fail("unknown object type");
        }
    }

    // units counts 16-bit units, not characters. The caller has already checked that twice as many
    // bytes are there.
    static std::string readUTF16(const std::uint8_t* p, std::uint64_t units) {
        std::string out;
        out.reserve(units);
        for (std::uint64_t i = 0; i < units; ++i) {
            char32_t c = static_cast<char32_t>(p[2 * i] << 8 | p[2 * i + 1]);
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 1 >= units) fail("unpaired surrogate in a string");
                const char32_t next = static_cast<char32_t>(p[2 * i + 2] << 8 | p[2 * i + 3]);
                if (next < 0xDC00 || next > 0xDFFF) fail("unpaired surrogate in a string");
                // For the pair D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600, one character
                // from two units, hence the extra step of i.
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                fail("unpaired surrogate in a string");
            }
            appendUTF8(out, c);
        }
        return out;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t offsetTable_ = 0;
    std::uint64_t top_ = 0;
    // One flag per object, true while that container encloses the object being parsed.
    std::vector<bool> onPath_;
    std::uint64_t valueBudget_ = 0;
    std::uint64_t byteBudget_ = 0;
};

// Keeps pointers and string views into the tree given to write, so the tree must not change or go
// away during the call. The tables are not reset afterwards, so one Writer serves one write.
class Writer {
  public:
    std::vector<std::uint8_t> write(const PlistValue& root) {
        flatten(root, 0);
        const std::uint64_t count = objects_.size();
        // flatten has to finish first, because the width of references depends on the final object
        // count. The root always adds an object, so count - 1 cannot wrap; 256 objects still fit
        // 1-byte references.
        refSize_ = sizeFor(count - 1);

        out_.assign(kMagic.begin(), kMagic.end());
        std::vector<std::uint64_t> offsets;
        offsets.reserve(count);
        for (const Object& object : objects_) {
            offsets.push_back(out_.size());
            emit(object);
        }
        const std::uint64_t tableOffset = out_.size();
        // Every object starts before the table, so a width that holds the table's own position
        // holds all offsets.
        const std::size_t offsetSize = sizeFor(tableOffset);
        for (std::uint64_t offset : offsets)
            putBigEndian(offset, offsetSize);

        std::uint8_t trailer[kTrailerSize] = {};
        trailer[6] = static_cast<std::uint8_t>(offsetSize);
        trailer[7] = static_cast<std::uint8_t>(refSize_);
        for (int i = 0; i < 8; ++i) {
            trailer[8 + i] = static_cast<std::uint8_t>(count >> (56 - 8 * i));
            trailer[16 + i] = 0;  // the root is always the first object
            trailer[24 + i] = static_cast<std::uint8_t>(tableOffset >> (56 - 8 * i));
        }
        out_.insert(out_.end(), std::begin(trailer), std::end(trailer));
        // out_ is a member, so without std::move the return would copy the whole buffer.
        return std::move(out_);
    }

  private:
    struct Object {
        const PlistValue* value = nullptr;  // nullptr: a dictionary key, in key
        const std::string* key = nullptr;
        std::size_t firstChild = 0;  // into children_
        std::size_t childCount = 0;
    };

    static std::size_t sizeFor(std::uint64_t maxValue) {
        if (maxValue <= 0xFF) return 1;
        if (maxValue <= 0xFFFF) return 2;
        if (maxValue <= 0xFFFFFFFF) return 4;
        return 8;
    }

    // Returns the index of the one object shared by all equal strings, keys and values alike. The
    // map stores a view of s, so s must be a string inside the tree and not a temporary. A new
    // entry is numbered objects_.size() before the push, which is exactly the slot it then takes.
    std::uint64_t internString(const std::string& s, const PlistValue* value) {
        auto [it, inserted] = strings_.try_emplace(std::string_view(s), objects_.size());
        if (inserted) {
            Object object;
            object.value = value;
            object.key = value ? nullptr : &s;
            objects_.push_back(object);
        }
        return it->second;
    }

    std::uint64_t flatten(const PlistValue& value, std::size_t depth) {
        if (depth > PlistValue::maxDepth) {
            throw PlistError("cannot write property list: nested too deeply");
        }
        if (const std::string* s = value.string()) return internString(*s, &value);
        const std::uint64_t index = objects_.size();
        // The slot is taken before the children are visited, which puts the root at index 0 as the
        // trailer states. Only strings are shared; other equal values each get their own object.
        objects_.push_back(Object{&value});
        if (const PlistArray* array = value.array()) {
            // Collected locally because nested containers append to children_ in the meantime.
            // Storing the list at the end keeps each container's references in one contiguous run.
            std::vector<std::uint64_t> refs;
            refs.reserve(array->size());
            for (const PlistValue& item : *array)
                refs.push_back(flatten(item, depth + 1));
            storeChildren(index, refs);
        } else if (const PlistDictionary* dict = value.dictionary()) {
            std::vector<std::uint64_t> refs;
            refs.reserve(dict->size() * 2);
            for (const auto& [key, item] : *dict)
                refs.push_back(internString(key, nullptr));
            for (const auto& [key, item] : *dict)
                refs.push_back(flatten(item, depth + 1));
            storeChildren(index, refs);
        }
        return index;
    }

    // Takes an index rather than a reference to the Object, because flattening the children may
    // have reallocated objects_.
    void storeChildren(std::uint64_t index, const std::vector<std::uint64_t>& refs) {
        objects_[index].firstChild = children_.size();
        objects_[index].childCount = refs.size();
        children_.insert(children_.end(), refs.begin(), refs.end());
    }

    void putBigEndian(std::uint64_t v, std::size_t size) {
        for (std::size_t i = size; i-- > 0;)
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    // The marker's low nibble is the base-2 logarithm of the size: 200 becomes 10 C8 and 300
    // becomes 11 01 2C. Callers pass at most INT64_MAX, since Reader takes the 8-byte form as
    // signed.
    void putInteger(std::uint64_t v) {
        const std::size_t size = sizeFor(v);
        out_.push_back(static_cast<std::uint8_t>(0x10 | (size == 1   ? 0
                                                         : size == 2 ? 1
                                                         : size == 4 ? 2
                                                                     : 3)));
        putBigEndian(v, size);
    }

    void putMarker(std::uint8_t type, std::uint64_t count) {
        // Counts up to 14 fit in the nibble, as 15 announces a separate integer. An array of
        // exactly 15 items therefore starts with AF 10 0F.
        if (count < 0x0F) {
            out_.push_back(static_cast<std::uint8_t>(type << 4 | count));
        } else {
            out_.push_back(static_cast<std::uint8_t>(type << 4 | 0x0F));
            putInteger(count);
        }
    }

    void putString(const std::string& s) {
        bool ascii = true;
        for (char c : s)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            putMarker(0x5, s.size());
            out_.insert(out_.end(), s.begin(), s.end());
            return;
        }
        if (!isValidUTF8(s))
            throw PlistError("cannot write property list: string is not valid UTF-8");
        const std::u16string units = toUTF16(s);
        // The count is in UTF-16 units, so a character outside the basic plane counts as two.
        putMarker(0x6, units.size());
        for (char16_t u : units)
            putBigEndian(u, 2);
    }

    void putDouble(std::uint8_t marker, double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        out_.push_back(marker);
        putBigEndian(bits, 8);
    }

    // Appends one object to out_. It must run in index order, because write records the position
    // just before each call as that index's offset.
    void emit(const Object& object) {
        if (object.key) return putString(*object.key);
        const PlistValue& value = *object.value;
        switch (value.type()) {
            case PlistValue::Type::boolean:
                out_.push_back(*value.boolean() ? 0x09 : 0x08);
                break;
            case PlistValue::Type::integer:
                if (auto i = value.int64()) {
                    if (*i < 0) {
                        // Negative numbers always take 8 bytes, because the shorter forms are read
                        // back as unsigned.
                        out_.push_back(0x13);
                        putBigEndian(static_cast<std::uint64_t>(*i), 8);
                    } else {
                        putInteger(static_cast<std::uint64_t>(*i));
                    }
                } else {
                    // Above INT64_MAX: a 128-bit integer, as 8-byte integers are signed.
                    out_.push_back(0x14);
                    putBigEndian(0, 8);
                    putBigEndian(*value.uint64(), 8);
                }
                break;
            case PlistValue::Type::real:
                putDouble(0x23, *value.real());
                break;
            case PlistValue::Type::date:
                putDouble(0x33, value.date()->secondsSinceReferenceDate);
                break;
            case PlistValue::Type::string:
                putString(*value.string());
                break;
            case PlistValue::Type::data: {
                const PlistData& data = *value.data();
                putMarker(0x4, data.size());
                out_.insert(out_.end(), data.begin(), data.end());
                break;
            }
            case PlistValue::Type::array:
                putMarker(0xA, object.childCount);
                putRefs(object, object.childCount);
                break;
            case PlistValue::Type::dictionary:
                // childCount covers keys and values, so 3 entries have 6 references and a count of
                // 3.
                putMarker(0xD, object.childCount / 2);
                putRefs(object, object.childCount);
                break;
        }
    }

    void putRefs(const Object& object, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            putBigEndian(children_[object.firstChild + i], refSize_);
        }
    }

    std::vector<Object> objects_;
    std::vector<std::uint64_t> children_;
    std::unordered_map<std::string_view, std::uint64_t> strings_;
    std::size_t refSize_ = 1;
    std::vector<std::uint8_t> out_;
};

}  // namespace

PlistValue parseBinaryPropertyList(std::span<const std::uint8_t> bytes) {
    return Reader(bytes).parse();
}

std::vector<std::uint8_t> writeBinaryPropertyList(const PlistValue& value) {
    return Writer().write(value);
}

}  // namespace platform::foundation
