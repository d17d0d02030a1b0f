#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the LocalAPI listens and the password of its fixed user "self". The token is a secret
// handed over at run time: keep it out of log lines, files and error texts.
struct LocalAPICredentials {
    // Decimal text of the TCP port on 127.0.0.1.
    std::string port;
    std::string token;

    // From the UTF-8 JSON of the XPC reply: an object whose "port" and "token" hold strings;
    // other members are ignored. Throws CredentialsDecodingError.
    static LocalAPICredentials decode(const std::vector<std::uint8_t>& data);
    // {"port":"…","token":"…"}, in that order.
    std::vector<std::uint8_t> encode() const;

    friend bool operator==(const LocalAPICredentials&, const LocalAPICredentials&) = default;
};
