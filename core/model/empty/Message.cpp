/*
 * Both directions are constant: no input makes decoding fail, and nothing of it is kept.
 */
#include "core/model/empty/Message.h"

#include "core/model/Coding.h"

namespace empty {

Message Message::decode(const model::JSONValue&, model::CodingPath&) {
    return Message{};
}

model::Json Message::encode() const {
    return model::Json::object();
}

}  // namespace empty
