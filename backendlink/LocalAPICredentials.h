#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Field.h"

// Where the LocalAPI listens and the password of its fixed user "self". The token is a secret
// handed over at run time: keep it out of log lines, files and error texts.
struct LocalAPICredentials {
    // Decimal text of the TCP port on 127.0.0.1.
    std::string port;
    std::string token;

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("port", &LocalAPICredentials::port),
                          model::requiredField("token", &LocalAPICredentials::token)};
    }
    // From the UTF-8 JSON of the XPC reply, through the one strict reader: an object whose
    // "port" and "token" hold strings; other members are ignored. Throws model::DecodingError,
    // whose texts never quote the reply.
    static LocalAPICredentials decode(const std::vector<std::uint8_t>& data);
    // {"port":"…","token":"…"}, in that order.
    std::vector<std::uint8_t> encode() const;

    friend bool operator==(const LocalAPICredentials&, const LocalAPICredentials&) = default;
};
