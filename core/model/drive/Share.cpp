/*
 * Reads and writes shares member by member, with only three of the five fields taking part.
 * Decoding checks for an object, pulls each text through one helper and hands all three to the
 * constructor, which leaves `uuid_` to its default. A share that is encoded and decoded again
 * therefore compares unequal to the first.
 */
#include "core/model/drive/Share.h"

#include "core/model/Coding.h"
#include "core/model/Hasher.h"
#include "core/model/ValueEquality.h"

namespace drive {

namespace {

std::string requiredText(const model::JSONValue& object, const char* member,
                         model::CodingPath& path) {
    const auto found = object.member(member);
    // throwMissing gets the member name as an argument, so the path is extended only once the
    // member is known to exist.
    if (!found) model::detail::throwMissing(path, member);
    model::detail::PathScope scope(path, member);
    return model::Coder<std::string>::decode(*found, path);
}

}  // namespace

Share::Share(std::string name, std::string path, std::string bookmarkData, bool accessDenied)
    : name(std::move(name)),
      accessDenied(accessDenied),
      path_(std::move(path)),
      bookmarkData_(std::move(bookmarkData)) {}

Share Share::decode(const model::JSONValue& value, model::CodingPath& path) {
    model::detail::expectObject(value, path);
    // The order is fixed: with both "name" and "path" missing, the error is about "name".
    std::string name = requiredText(value, "name", path);
    std::string sharePath = requiredText(value, "path", path);
    std::string bookmarkData = requiredText(value, "bookmarkData", path);
    // "accessDenied" and "uuid" in the input are not ours to take.
    return Share(std::move(name), std::move(sharePath), std::move(bookmarkData));
}

model::Json Share::encode() const {
    model::Json out = model::Json::object();
    // A reference into `out`, so the appends below build the returned object, in the order name,
    // path, bookmarkData.
    auto& members = out.get_ref<model::Json::object_t&>();
    members.emplace_back("name", name);
    members.emplace_back("path", path_);
    members.emplace_back("bookmarkData", bookmarkData_);
    return out;
}

bool operator==(const Share& a, const Share& b) {
    return model::textEqual(a.name, b.name) && model::textEqual(a.path_, b.path_) &&
           model::textEqual(a.bookmarkData_, b.bookmarkData_) && a.accessDenied == b.accessDenied &&
           a.uuid_ == b.uuid_;
}

}  // namespace drive

// Takes the same five fields as ==, so equal shares hash alike; a field added to one belongs in
// the other.
std::size_t std::hash<drive::Share>::operator()(const drive::Share& share) const {
    model::Hasher hasher;
    hasher.combineText(share.name);
    hasher.combineText(share.path());
    hasher.combineText(share.bookmarkData());
    hasher.combine(share.accessDenied);
    hasher.combineBytes(share.uuid().bytes().data(), share.uuid().bytes().size());
    return hasher.finalize();
}
