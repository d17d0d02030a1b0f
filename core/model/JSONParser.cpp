/*
 * Copies a parsed document into a Json tree that owns all its texts, going down recursively
 * through arrays and objects. Members keep the document's order, and of several with one name only
 * the first is kept.
 */
#include "core/model/JSONParser.h"

#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace model {

namespace {

// Small objects are searched directly for an earlier member of the same name; larger ones keep
// a set of the names, so that a hostile object of a million members stays linear.
constexpr std::size_t smallObject = 16;

// The reader bounds the depth (512 levels), so the recursion is bounded too.
Json treeOf(const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::null:
            return Json(nullptr);
        case JSONValue::Kind::boolean:
            return Json(value.boolValue());
        case JSONValue::Kind::string:
            return Json(std::string(value.stringValue()));
        case JSONValue::Kind::number:
            // Each number form keeps its own type, since passing a large 64-bit integer through a
            // double could round it: 9007199254740993 would become 9007199254740992.
            switch (value.numberKind()) {
                case JSONValue::NumberKind::integer:
                    return Json(value.integerValue());
                case JSONValue::NumberKind::unsignedInteger:
                    return Json(value.unsignedValue());
                case JSONValue::NumberKind::real:
                    return Json(value.doubleValue());
            }
            break;
        case JSONValue::Kind::array: {
            Json out = Json::array();
            auto& elements = out.get_ref<Json::array_t&>();
            elements.reserve(value.count());
            for (const JSONValue element : value.elements())
                elements.push_back(treeOf(element));
            return out;
        }
        case JSONValue::Kind::object: {
            Json out = Json::object();
            auto& members = out.get_ref<Json::object_t&>();
            members.reserve(value.count());
            std::unordered_set<std::string_view> names;
            // The count includes duplicates. With 16 members a name is compared with at most 15
            // kept ones; from 17 on the set is used.
            const bool large = value.count() > smallObject;
            for (const auto member : value.members()) {
                bool seen = false;
                if (large) {
                    // insert reports false in second when the name is already in the set, which
                    // marks a repeat.
                    seen = !names.insert(member.name).second;
                } else {
                    for (const auto& kept : members) {
                        if (kept.first == member.name) {
                            seen = true;
                            break;
                        }
                    }
                }
                // Skipped before its value is converted, so {"a":1,"a":2} becomes {"a":1}. The
                // append below does not look for an equal name, so this check is what keeps names
                // unique.
                if (seen) continue;
                members.emplace_back(std::string(member.name), treeOf(member.value));
            }
            return out;
        }
    }
    return Json(nullptr);
}

}  // namespace

Json JSONParser::parse(std::string_view bytes) {
    // The document has to stay alive until treeOf returns, because the values and names it walks
    // are views; the finished tree no longer needs it.
    const auto document = platform::foundation::JSONDocument::parse(bytes);
    return treeOf(document.root());
}

Json JSONParser::tree(const JSONValue& value) {
    return treeOf(value);
}

}  // namespace model
