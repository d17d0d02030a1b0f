/*
 * Binds the record to the shared coding and equality templates and computes its hash by hand. All
 * eight fields enter the hash in a fixed order, so a new field needs a line there too if it is to
 * count.
 */
#include "core/model/crewcfg/Hostinfo.h"

#include "core/model/Coding.h"
#include "core/model/Hasher.h"
#include "core/model/ValueEquality.h"

namespace crewcfg {

Hostinfo Hostinfo::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<Hostinfo>(value, path);
}

void Hostinfo::decodeInto(const model::JSONValue& value, model::CodingPath& path, Hostinfo& into) {
    model::decodeRecordInto(value, path, into);
}

model::Json Hostinfo::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const Hostinfo& a, const Hostinfo& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace crewcfg

std::size_t std::hash<crewcfg::Hostinfo>::operator()(const crewcfg::Hostinfo& info) const {
    model::Hasher hasher;
    hasher.combineText(info.OS.value_or(""));
    hasher.combineText(info.OSVersion.value_or(""));
    hasher.combineText(info.DeviceModel.value_or(""));
    hasher.combine(info.ShareeNode.value_or(false));
    hasher.combineText(info.Hostname.value_or(""));
    hasher.combine(info.ShieldsUp.value_or(false));
    if (info.Location) {
        // A marker of 1 or 0 goes in first, so that a missing location and a present one with no
        // fields feed different input.
        hasher.combine(std::uint64_t{1});
        hasher.combine(static_cast<std::uint64_t>(std::hash<crewcfg::Location>{}(*info.Location)));
    } else {
        hasher.combine(std::uint64_t{0});
    }
    // A missing list is read as an empty one. The conditional yields a temporary vector, which the
    // const reference keeps alive to the end of the function.
    const auto& keys = info.SSH_HostKeys ? *info.SSH_HostKeys : std::vector<std::string>{};
    hasher.combine(static_cast<std::uint64_t>(keys.size()));
    for (const auto& key : keys)
        hasher.combineText(key);
    return hasher.finalize();
}
