/*
 * Turns an action into JSON and back and compares two actions, with the fields taken from the list
 * in the class and no rules added here.
 */
#include "core/model/health/PrimaryAction.h"

#include "core/model/Coding.h"
#include "core/model/ValueEquality.h"

namespace health {

PrimaryAction PrimaryAction::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<PrimaryAction>(value, path);
}

model::Json PrimaryAction::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const PrimaryAction& a, const PrimaryAction& b) {
    return model::memberwiseEqual(a, b);
}

}  // namespace health
