/*
 * Codes a file transfer through the record helpers, with no check of sizes or texts added here.
 */
#include "core/model/nwk/PartialFile.h"

#include "core/model/Coding.h"

namespace nwk {

PartialFile PartialFile::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<PartialFile>(value, path);
}

model::Json PartialFile::encode() const {
    return model::encodeRecord(*this);
}

}  // namespace nwk
