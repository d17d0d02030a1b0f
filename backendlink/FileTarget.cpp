/*
 * Both JSON directions are driven by codingFields(), so a field added there needs no change in
 * them, while operator== compares members by hand and has to be extended.
 */
#include "backendlink/FileTarget.h"

#include "core/model/Coding.h"

FileTarget FileTarget::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<FileTarget>(value, path);
}

model::Json FileTarget::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const FileTarget& a, const FileTarget& b) {
    return a.Node == b.Node && a.PeerAPIURL == b.PeerAPIURL && a.owner == b.owner;
}

std::size_t std::hash<FileTarget>::operator()(const FileTarget& target) const noexcept {
    return std::hash<std::int64_t>()(target.Node.ID);
}
