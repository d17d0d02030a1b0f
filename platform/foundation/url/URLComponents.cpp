/*
 * Splits a URI reference into parts, lets each part be read or replaced, and joins the parts again
 * into text or a URL. The private fields hold percent-encoded text: plain setters encode on the
 * way in and plain getters decode on the way out, so joining encodes nothing. The setters accept
 * parts that cannot stand together; string() is where such combinations are turned away, and url()
 * and description() both build on it. Except for the path, a part that is absent is kept apart
 * from one that is empty.
 */
#include "platform/foundation/url/URLComponents.h"

#include <stdexcept>

#include <boost/url/ipv6_address.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "platform/foundation/url/PercentEncoding.h"

namespace platform::foundation {

namespace urls = boost::urls;

namespace {

std::optional<std::string> decoded(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return detail::percentDecode(*text);
}

std::optional<std::string> encoded(const std::optional<std::string>& text, detail::URLPart part) {
    if (!text) return std::nullopt;
    return detail::percentEncode(*text, part);
}

// Takes the host in its stored, encoded form. Brackets must enclose an IPv6 address; any other
// host may hold only letters, digits, the listed marks and complete "%XX" escapes. An empty host
// passes, since the loop has nothing to refuse.
bool isValidHost(const std::string& host) {
    if (host.starts_with('[')) {
        if (!host.ends_with(']')) return false;
        return static_cast<bool>(urls::parse_ipv6_address(host.substr(1, host.size() - 2)));
    }
    for (std::size_t i = 0; i < host.size(); ++i) {
        const auto c = static_cast<unsigned char>(host[i]);
        if (c == '%') {
            if (i + 2 >= host.size() || !std::isxdigit(static_cast<unsigned char>(host[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(host[i + 2]))) {
                return false;
            }
            // The two hex digits are visited next and pass as ordinary alphanumerics.
            continue;
        }
        if (std::isalnum(c) == 0 &&
            std::string_view("-._~!$&'()*+,;=").find(static_cast<char>(c)) ==
                std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<URLComponents> URLComponents::fromString(std::string_view text) {
    // Parsing is strict and encodes nothing first, so a raw blank makes it fail. The view points
    // into `text`, which is why each part is copied into a string.
    auto view = urls::parse_uri_reference(text);
    if (!view) return std::nullopt;
    URLComponents c;
    if (view->has_scheme()) c.scheme = std::string(view->scheme());
    if (view->has_authority()) {
        c.host_ = std::string(view->encoded_host());
        if (view->has_userinfo()) {
            c.user_ = std::string(view->encoded_user());
            if (view->has_password()) c.password_ = std::string(view->encoded_password());
        }
        if (view->has_port() && !view->port().empty()) {
            std::int64_t value = 0;
            for (const char d : view->port()) {
                // Tested before multiplying, so that value * 10 plus a digit of up to 9 cannot
                // overflow. A port beyond this limit fails the whole parse.
                if (value > (INT64_MAX - 9) / 10) return std::nullopt;
                value = value * 10 + (d - '0');
            }
            c.port_ = value;
        }
    }
    c.path_ = std::string(view->encoded_path());
    if (view->has_query()) c.query_ = std::string(view->encoded_query());
    if (view->has_fragment()) c.fragment_ = std::string(view->encoded_fragment());
    return c;
}

URLComponents::URLComponents(const URL& url) {
    // Going through the absolute text folds the base in. If the text does not parse, the object
    // stays as default-built: an empty path and no other part.
    if (auto parsed = fromString(url.absoluteString())) *this = std::move(*parsed);
}

std::optional<std::string> URLComponents::user() const {
    return decoded(user_);
}
void URLComponents::setUser(const std::optional<std::string>& user) {
    user_ = encoded(user, detail::URLPart::userOrPassword);
}
std::optional<std::string> URLComponents::password() const {
    return decoded(password_);
}
void URLComponents::setPassword(const std::optional<std::string>& password) {
    password_ = encoded(password, detail::URLPart::userOrPassword);
}

std::optional<std::string> URLComponents::host() const {
    // A bracketed literal is returned without its brackets and is not decoded: "[::1]" gives
    // "::1".
    if (host_ && host_->starts_with('[') && host_->ends_with(']')) {
        return host_->substr(1, host_->size() - 2);
    }
    return decoded(host_);
}

void URLComponents::setHost(const std::optional<std::string>& host) {
    // An IPv6 address goes in brackets; other hosts are encoded as registered names.
    if (host && host->find(':') != std::string::npos && !host->starts_with('[') &&
        urls::parse_ipv6_address(*host)) {
        host_ = "[" + *host + "]";
    } else if (host && host->starts_with('[')) {
        // Bracketed text is stored unchecked; string() refuses it later if it holds no IPv6
        // address.
        host_ = host;
    } else {
        // An absent host also comes here and clears the field.
        host_ = encoded(host, detail::URLPart::host);
    }
}

void URLComponents::setPort(std::optional<std::int64_t> port) {
    // Checked before the assignment, so a throw leaves the earlier port in place.
    if (port && *port < 0) {
        throw std::invalid_argument("Attempting to set port with a negative number");
    }
    port_ = port;
}

std::string URLComponents::path() const {
    return detail::percentDecode(path_);
}

// A colon in the first segment of a relative path could be read as the end of a scheme, so only
// that segment encodes it. "a:b/c:d" is cut at index 3: "a:b" becomes "a%3Ab" and "/c:d" is kept,
// giving "a%3Ab/c:d".
void URLComponents::setPath(std::string_view path) {
    if (path.starts_with('/')) {
        path_ = detail::percentEncode(path, detail::URLPart::path);
        return;
    }
    const auto slash = path.find('/');
    // Without a slash this is the whole path, and nothing is appended below.
    const auto first = path.substr(0, slash);
    path_ = detail::percentEncode(first, detail::URLPart::pathNoColon);
    if (slash != std::string_view::npos) {
        path_ += detail::percentEncode(path.substr(slash), detail::URLPart::path);
    }
}

std::optional<std::string> URLComponents::query() const {
    return decoded(query_);
}
void URLComponents::setQuery(const std::optional<std::string>& query) {
    query_ = encoded(query, detail::URLPart::query);
}

// Splits the encoded text first and decodes each piece afterwards, so an escaped "&" or "=" stays
// data: "x=1%262&y" gives x with "1&2", and y with no value. Only the first "=" separates, so
// "a=b=c" gives a with "b=c". A trailing "&" adds an item with an empty name.
std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
    if (!query_) return std::nullopt;
    std::vector<URLQueryItem> items;
    if (query_->empty()) return items;
    std::size_t start = 0;
    while (true) {
        const auto amp = query_->find('&', start);
        // On the last piece `amp` is npos, and the huge count makes substr run to the end.
        const std::string piece = query_->substr(start, amp - start);
        const auto eq = piece.find('=');
        if (eq == std::string::npos) {
            items.push_back({detail::percentDecode(piece), std::nullopt});
        } else {
            items.push_back({detail::percentDecode(piece.substr(0, eq)),
                             detail::percentDecode(piece.substr(eq + 1))});
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return items;
}

// An absent list removes the query, while an empty list stores an empty one, which string() writes
// as a bare "?".
void URLComponents::setQueryItems(const std::optional<std::vector<URLQueryItem>>& items) {
    if (!items) {
        query_.reset();
        return;
    }
    std::string q;
    for (std::size_t i = 0; i < items->size(); ++i) {
        if (i > 0) q += '&';
        q += detail::percentEncode((*items)[i].name, detail::URLPart::queryItem);
        // An absent value writes just "a", an empty value writes "a="; queryItems() tells the two
        // apart again.
        if ((*items)[i].value) {
            q += '=';
            q += detail::percentEncode(*(*items)[i].value, detail::URLPart::queryItem);
        }
    }
    query_ = std::move(q);
}

std::optional<std::string> URLComponents::fragment() const {
    return decoded(fragment_);
}
void URLComponents::setFragment(const std::optional<std::string>& fragment) {
    fragment_ = encoded(fragment, detail::URLPart::fragment);
}

std::optional<std::string> URLComponents::string() const {
    // Any one of these parts calls for the "//" prefix, even without a host.
    const bool authority = host_ || port_ || user_ || password_;
    // Host "h" and path "x" would run together as "//hx" and read back as a different host.
    if (authority && !path_.empty() && !path_.starts_with('/')) return std::nullopt;
    // Without an authority, a path "//x" would read back as host "x".
    if (!authority && path_.starts_with("//")) return std::nullopt;
    if (host_ && !isValidHost(*host_)) return std::nullopt;
    std::string out;
    if (scheme) out += *scheme + ":";
    if (authority) {
        out += "//";
        if (user_ || password_) {
            out += user_.value_or("");
            if (password_) out += ":" + *password_;
            out += "@";
        }
        // A missing host is written as empty, so port 8 alone gives "//:8".
        out += host_.value_or("");
        if (port_) out += ":" + std::to_string(*port_);
    }
    out += path_;
    if (query_) out += "?" + *query_;
    if (fragment_) out += "#" + *fragment_;
    return out;
}

std::optional<URL> URLComponents::url() const {
    const auto text = string();
    if (!text) return std::nullopt;
    // With no part set, string() succeeds with empty text, which is no URL.
    if (text->empty()) return std::nullopt;
    return URL::fromString(*text);
}

std::string URLComponents::description() const {
    if (auto u = url()) return u->description();
    std::string out;
    // Puts a space before each part but the first and skips absent ones. The path is not optional,
    // so it is listed even when empty. Host "h" with path "x" gives "host: h path: x", values in
    // their encoded form.
    auto part = [&out](const char* label, const std::optional<std::string>& value) {
        if (value) out += std::string(out.empty() ? "" : " ") + label + ": " + *value;
    };
    part("scheme", scheme);
    part("user", user_);
    part("password", password_);
    part("host", host_);
    if (port_) part("port", std::to_string(*port_));
    part("path", path_);
    part("query", query_);
    part("fragment", fragment_);
    return out;
}

}  // namespace platform::foundation
