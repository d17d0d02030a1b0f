/*
 * Converts the credentials to and from JSON bytes. Both directions go through the field list in
 * codingFields, so a member renamed there changes in decode and encode together.
 */
#include "backendlink/LocalAPICredentials.h"

#include "core/model/Coding.h"

LocalAPICredentials LocalAPICredentials::decode(const std::vector<std::uint8_t>& data) {
    const auto document = platform::foundation::JSONDocument::parse(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    model::CodingPath path;
    return model::decodeRecord<LocalAPICredentials>(document.root(), path);
}

std::vector<std::uint8_t> LocalAPICredentials::encode() const {
    const std::string text = model::serialize(model::encodeRecord(*this));
    return {text.begin(), text.end()};
}
