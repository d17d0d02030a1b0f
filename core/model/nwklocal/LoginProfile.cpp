/*
 * Connects LoginProfile to the shared record coder and to memberwiseEqual; which members are coded
 * is decided by the table in its header.
 */
#include "core/model/nwklocal/LoginProfile.h"

#include "core/model/Coding.h"
#include "core/model/ValueEquality.h"

namespace nwklocal {

LoginProfile LoginProfile::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<LoginProfile>(value, path);
}

model::Json LoginProfile::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const LoginProfile& a, const LoginProfile& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace nwklocal
