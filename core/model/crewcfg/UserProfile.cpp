/*
 * Codes, compares and hashes a user profile. Decoding, encoding and equality go through the
 * generic model helpers, so no field is named here except the one the hash takes.
 */
#include "core/model/crewcfg/UserProfile.h"

#include "core/model/Coding.h"
#include "core/model/Hasher.h"
#include "core/model/ValueEquality.h"

namespace crewcfg {

UserProfile UserProfile::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<UserProfile>(value, path);
}

void UserProfile::decodeInto(const model::JSONValue& value, model::CodingPath& path,
                             UserProfile& into) {
    model::decodeRecordInto(value, path, into);
}

model::Json UserProfile::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const UserProfile& a, const UserProfile& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace crewcfg

std::size_t std::hash<crewcfg::UserProfile>::operator()(const crewcfg::UserProfile& profile) const {
    model::Hasher hasher;
    // Equal profiles have equal IDs, so equal values hash alike; two profiles that differ only in
    // a name collide and are told apart by ==.
    hasher.combine(profile.ID);
    return hasher.finalize();
}
