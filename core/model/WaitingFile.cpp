/*
 * Passes both directions of coding to the shared record templates, so no field is named here.
 */
#include "core/model/WaitingFile.h"

#include "core/model/Coding.h"

WaitingFile WaitingFile::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<WaitingFile>(value, path);
}

model::Json WaitingFile::encode() const {
    return model::encodeRecord(*this);
}
