/*
 * Converts between XML property-list text and PlistValue trees, with libplist doing the XML work.
 * Reading runs prescan over the raw text, lets libplist build its node tree, then copies that tree
 * with fromNode. Writing goes the other way: toNode builds a libplist tree and libplist prints it.
 * Both conversions recurse and refuse anything deeper than PlistValue::maxDepth. Problems surface
 * as PlistError, through failParse when reading and failWrite when writing.
 */
#include "platform/foundation/plist/XMLPropertyList.h"

#include "platform/foundation/text/UTF16.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace platform::foundation {

namespace {

// Frees a whole tree, so a Node may own only a root. Nodes obtained from inside a tree stay raw
// plist_t pointers, because their parent frees them.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, PlistFree>;

[[noreturn]] void failParse(const std::string& why) {
    throw PlistError("malformed XML property list: " + why);
}

[[noreturn]] void failWrite(const std::string& why) {
    throw PlistError("cannot write XML property list: " + why);
}

// libplist's XML reader recurses once per nested element with no limit of its own (a few hundred
// kilobytes of "<array>" overflow the stack), and it lets a dictionary key without a value
// through. Look at the element structure before handing the text over. Comments, CDATA,
// processing instructions and the DOCTYPE are skipped; what libplist refuses anyway is left to it.
void prescan(std::string_view text) {
    // One element still open. wantKey matters only for a dict: it says whether the next child must
    // be a key, and flips with each child.
    struct Level {
        bool dict;
        bool wantKey;
    };
    // Kept on the heap, so the depth of the input costs no call stack here.
    std::vector<Level> open;
    std::size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        const std::string_view rest = text.substr(pos);
        std::string_view terminator;
        if (rest.starts_with("<!--")) {
            terminator = "-->";
        } else if (rest.starts_with("<![CDATA[")) {
            terminator = "]]>";
        } else if (rest.starts_with("<?")) {
            terminator = "?>";
        } else if (rest.starts_with("<!")) {
            terminator = ">";
        }
        if (!terminator.empty()) {
            const std::size_t end = text.find(terminator, pos + 2);
            if (end == std::string_view::npos) return;
            pos = end + terminator.size();
            continue;
        }
        const std::size_t end = text.find('>', pos);
        if (end == std::string_view::npos) return;
        if (rest.starts_with("</")) {
            if (!open.empty()) {
                // In "<dict><key>a</key></dict>" the key turned wantKey off and no value turned it
                // back on, so the closing tag fails.
                if (open.back().dict && !open.back().wantKey) {
                    failParse("dictionary key without a value");
                }
                open.pop_back();
            }
        } else {
            const std::size_t nameEnd = text.find_first_of(" \t\r\n/>", pos + 1);
            const std::string_view name = text.substr(pos + 1, nameEnd - pos - 1);
            if (!open.empty() && open.back().dict) {
                // In "<dict><key>a</key><key>b</key>" the second key arrives while wantKey is
                // false; the two sides differ and it is refused. A string as first child differs
                // the other way round.
                if ((name == "key") != open.back().wantKey) {
                    failParse(open.back().wantKey ? "dictionary value without a key"
                                                  : "dictionary key without a value");
                }
                open.back().wantKey = !open.back().wantKey;
            }
            // A self-closing element such as "<array/>" gets no closing tag to pop it, so it is
            // not pushed. It has already counted as a dictionary child above.
            if (text[end - 1] != '/') {
                // The <plist> element itself is one level above the root value.
                if (open.size() > PlistValue::maxDepth + 1) failParse("nested too deeply");
                open.push_back(Level{name == "dict", true});
            }
        }
        pos = end + 1;
    }
}

// Copies a borrowed node and everything below it; the caller keeps ownership. The depth check is
// still needed after prescan, which does not count the level of a self-closing element.
PlistValue fromNode(plist_t node, std::size_t depth) {
    if (depth > PlistValue::maxDepth) failParse("nested too deeply");
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PlistValue(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t v = 0;
            plist_get_uint_val(node, &v);
            if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return PlistValue(static_cast<std::int64_t>(v));
            }
            // libplist keeps negative numbers and unsigned ones above INT64_MAX in the same 64 bits
            // and tells them apart only by an internal width, which its node comparison looks at:
            // a node made from the bare bits is the signed reading.
            const Node probe(plist_new_uint(v));
            // For -1 and 18446744073709551615 alike, v is 0xFFFFFFFFFFFFFFFF. A match with the
            // probe means the node was -1; otherwise the value stays unsigned.
            if (plist_compare_node_value(node, probe.get())) {
                return PlistValue(static_cast<std::int64_t>(v));
            }
            return PlistValue(v);
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PlistValue(d);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            // A std::string must not be built from a null pointer, so a missing string becomes an
            // empty one.
            std::string text(s ? s : "", s ? length : 0);
            if (!isValidUTF8(text)) failParse("string is not valid UTF-8");
            return PlistValue(std::move(text));
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
            return PlistValue(p ? PlistData(bytes, bytes + length) : PlistData());
        }
        case PLIST_DATE: {
            std::int32_t sec = 0;
            std::int32_t usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // 5 seconds and 250000 microseconds become 5.25. No epoch shift is applied here or in
            // toNode, so the two agree.
            return PlistValue(PlistDate{static_cast<double>(sec) + usec / 1e6});
        }
        case PLIST_UID: {
            std::uint64_t v = 0;
            plist_get_uid_val(node, &v);
            // PlistValue gets a UID as a dictionary with the single key "CF$UID". Writing it back
            // yields that ordinary dictionary, not a UID node.
            PlistDictionary uid;
            uid.set("CF$UID", PlistValue(v));
            return PlistValue(std::move(uid));
        }
        case PLIST_ARRAY: {
            const std::uint32_t count = plist_array_get_size(node);
            PlistArray array;
            array.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                plist_t item = plist_array_get_item(node, i);
                if (!item) failParse("missing array item");
                array.push_back(fromNode(item, depth + 1));
            }
            return PlistValue(std::move(array));
        }
        case PLIST_DICT: {
            PlistDictionary dict;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            // The iterator is the caller's to free; the owner does so even when a nested fromNode
            // throws.
            std::unique_ptr<void, decltype(&std::free)> iterOwner(iter, &std::free);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, iter, &key, &item);
                // Each key is a fresh allocation that must be freed on every pass, while item
                // still belongs to the dictionary.
                std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
                if (!key && !item) break;
                // libplist lets a <key> without a value through.
                if (!key || !item) failParse("dictionary key without a value");
                if (!isValidUTF8(key)) failParse("key is not valid UTF-8");
                dict.set(key, fromNode(item, depth + 1));
            }
            return PlistValue(std::move(dict));
        }
        case PLIST_KEY:
            failParse("key outside a dictionary");
        case PLIST_NONE:
        default:
            failParse("unknown element");
    }
}

void checkText(const std::string& s) {
    if (!isValidUTF8(s)) failWrite("string is not valid UTF-8");
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // NUL falls in the refused range, so toNode can pass c_str() without cutting a string
        // short. Without the unsigned cast, a UTF-8 byte such as 0xC3 would be negative where char
        // is signed and be refused as a control character.
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
            failWrite("string holds a control character XML cannot carry");
        }
    }
}

// Returns a tree the caller owns. When a nested value fails, the Nodes of the enclosing calls free
// what was built so far.
Node toNode(const PlistValue& value, std::size_t depth) {
    if (depth > PlistValue::maxDepth) failWrite("nested too deeply");
    switch (value.type()) {
        case PlistValue::Type::boolean:
            return Node(plist_new_bool(*value.boolean() ? 1 : 0));
        case PlistValue::Type::integer: {
            // The cast keeps the bits of a negative number, and the probe in fromNode turns them
            // back into the signed value.
            if (auto i = value.int64()) return Node(plist_new_uint(static_cast<std::uint64_t>(*i)));
            // libplist has no constructor for unsigned values above INT64_MAX; its XML reader
            // makes them right.
            const std::string xml =
                "<plist><integer>" + std::to_string(*value.uint64()) + "</integer></plist>";
            plist_t node = nullptr;
            plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
            if (!node) failWrite("cannot represent integer");
            return Node(node);
        }
        case PlistValue::Type::real:
            return Node(plist_new_real(*value.real()));
        case PlistValue::Type::string: {
            checkText(*value.string());
            return Node(plist_new_string(value.string()->c_str()));
        }
        case PlistValue::Type::data: {
            const PlistData& data = *value.data();
            return Node(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
        }
        case PlistValue::Type::date: {
            // XML dates carry whole seconds; libplist holds them in 32 bits.
            const double seconds = std::floor(value.date()->secondsSinceReferenceDate);
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too. The check must come before the cast, which is undefined for a value that does
            // not fit.
            if (!(seconds >= std::numeric_limits<std::int32_t>::min() &&
                  seconds <= std::numeric_limits<std::int32_t>::max())) {
                failWrite("date out of range");
            }
            return Node(plist_new_date(static_cast<std::int32_t>(seconds), 0));
        }
        case PlistValue::Type::array: {
            Node array(plist_new_array());
            for (const PlistValue& item : *value.array()) {
                // The array takes over the item, hence release(); keeping it in a Node as well
                // would free it twice.
                plist_array_append_item(array.get(), toNode(item, depth + 1).release());
            }
            return array;
        }
        case PlistValue::Type::dictionary: {
            Node dict(plist_new_dict());
            for (const auto& [key, item] : *value.dictionary()) {
                checkText(key);
                if (key.find('\0') != std::string::npos) failWrite("key holds a NUL character");
                plist_dict_set_item(dict.get(), key.c_str(), toNode(item, depth + 1).release());
            }
            return dict;
        }
    }
    // Reached only when type() matches none of the cases above.
    failWrite("unknown value type");
}

}  // namespace

PlistValue parseXMLPropertyList(std::string_view text) {
    // Keeps the 32-bit length passed to libplist from being truncated.
    if (text.size() > std::numeric_limits<std::int32_t>::max()) failParse("too large");
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    const bool bom = text.starts_with("\xEF\xBB\xBF");
    // Turns away empty text and binary lists, whose first character is the "b" of "bplist00". Text
    // with a byte order mark skips this test, since its first character would be the mark and not
    // "<".
    if (!bom && (start == std::string_view::npos || text[start] != '<')) {
        failParse("not a property list");
    }
    // Has to run before plist_from_xml, which is where the unbounded recursion would happen.
    prescan(text);
    plist_t root = nullptr;
    plist_from_xml(text.data(), static_cast<std::uint32_t>(text.size()), &root);
    if (!root) failParse("not a property list");
    // Frees the tree on return and when fromNode throws; the returned value holds copies and does
    // not point into it.
    const Node owner(root);
    return fromNode(root, 0);
}

std::string writeXMLPropertyList(const PlistValue& value) {
    const Node root = toNode(value, 0);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) failWrite("libplist produced nothing");
    // Copied out first, because the buffer belongs to libplist and goes back through its own free
    // function.
    std::string out(xml, length);
    plist_to_xml_free(xml);
    return out;
}

}  // namespace platform::foundation
