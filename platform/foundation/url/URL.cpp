/*
 * Builds, resolves, takes apart and edits URLs held as encoded text with an optional base.
 * absoluteString() is the centre: it resolves the text against the base, and scheme, host, port,
 * path, query and fragment are parsed from its result on each call. The path-editing methods take
 * the encoded path, change it as text and go through withEncodedPath(), which gives a new URL
 * without a base and leaves the old one as it was.
 */
#include "platform/foundation/url/URL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include "platform/foundation/text/UTF16.h"
#include "platform/foundation/url/PercentEncoding.h"

namespace platform::foundation {

namespace urls = boost::urls;

namespace {

bool isDirectoryOnDisk(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a directory counts as one; a path that can't be
    // examined counts as no directory.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// RFC 3986 section 5.2.4, on the encoded path.
std::string removeDotSegments(std::string_view input) {
    std::string in(input);
    std::string out;
    // Each round either drops a dot segment or moves one segment from `in` to `out`. For
    // "/a/b/../c", `out` grows to "/a/b", "/.." cuts it back to "/a", and "/c" makes it "/a/c".
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.erase(0, 3);
        } else if (in.starts_with("./")) {
            in.erase(0, 2);
        } else if (in.starts_with("/./")) {
            // Only two of the three characters go, as the second slash must stay to begin the next
            // segment.
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            in = in == "/.." ? std::string("/") : in.substr(3);
            const auto slash = out.rfind('/');
            // With nothing left in `out` to remove, the ".." simply vanishes, so a path can't
            // climb above its root.
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // A leading slash belongs to its segment, so the search for the next one starts behind
            // it; otherwise nothing would be moved and the loop would not end.
            const auto next = in.find('/', in[0] == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

}  // namespace

std::optional<URL> URL::fromString(std::string_view text, const URL* relativeTo) {
    if (text.empty()) return std::nullopt;
    // Encoding comes before parsing so that text with spaces or non-ASCII letters is accepted,
    // while its existing escapes stay.
    std::string encoded = detail::percentEncode(text, detail::URLPart::anyURI);
    if (!urls::parse_uri_reference(encoded)) return std::nullopt;
    std::shared_ptr<const URL> base;
    // The new URL shares ownership of a copy, so the caller's base need not outlive it.
    if (relativeTo != nullptr) base = std::make_shared<const URL>(*relativeTo);
    return URL(std::move(encoded), std::move(base));
}

URL URL::fileURLWithPath(std::string_view path, std::optional<bool> isDirectory) {
    std::string full(path);
    if (full.empty() || full[0] != '/') {
        std::string cwd(4096, '\0');
        if (::getcwd(cwd.data(), cwd.size()) == nullptr) cwd = "/";
        // getcwd ends the path with a NUL inside the larger buffer; without the cut, the padding
        // would end up in the URL.
        cwd.resize(std::char_traits<char>::length(cwd.c_str()));
        if (!cwd.ends_with('/')) cwd += '/';
        full = cwd + full;
    }
    const bool directory = isDirectory.value_or(isDirectoryOnDisk(full));
    // The trailing slash is what marks a directory, and hasDirectoryPath() looks for it later.
    if (directory && !full.ends_with('/')) full += '/';
    return URL("file://" + detail::percentEncode(full, detail::URLPart::path), nullptr);
}

std::optional<URL> URL::fromDataRepresentation(const std::vector<std::uint8_t>& bytes,
                                               const URL* relativeTo, bool isAbsolute) {
    if (bytes.empty()) return std::nullopt;
    std::string text;
    text.assign(bytes.begin(), bytes.end());
    if (!isValidUTF8(text)) {
        text.clear();
        for (const std::uint8_t c : bytes) {  // ISO Latin-1: each byte is its own code point
            // The byte 0xE9 goes in as U+00E9, two bytes in UTF-8, so the text that reaches
            // fromString() is always valid.
            appendUTF8(text, c);
        }
    }
    auto url = fromString(text, relativeTo);
    if (url && isAbsolute) return url->absoluteURL();
    return url;
}

std::string URL::absoluteString() const {
    if (!base_) return string_;
    // The base may have a base of its own, so this climbs the chain first. A base path "/a/b" and
    // the text "c" then resolve to "/a/c". If the resolved base has no scheme, parse_uri refuses
    // it and the text comes back unresolved.
    const auto baseText = base_->absoluteString();
    auto baseView = urls::parse_uri(baseText);
    auto ref = urls::parse_uri_reference(string_);
    if (!baseView || !ref) return string_;
    urls::url resolved;
    if (!urls::resolve(*baseView, *ref, resolved)) return string_;
    return std::string(resolved.buffer());
}

URL URL::absoluteURL() const {
    return URL(absoluteString(), nullptr);
}

std::string URL::scheme() const {
    // The parsed view points into `text`, so the string must stay alive as long as the view is
    // used; the other accessors do the same.
    const auto text = absoluteString();
    auto view = urls::parse_uri_reference(text);
    return view && view->has_scheme() ? std::string(view->scheme()) : std::string();
}

std::optional<std::string> URL::host() const {
    const auto text = absoluteString();
    auto view = urls::parse_uri_reference(text);
    if (!view || !view->has_authority()) return std::nullopt;
    // host_address() gives an IPv6 address without the square brackets that host() would keep.
    if (view->host_type() == urls::host_type::ipv6) return std::string(view->host_address());
    return view->host();
}

std::optional<std::int64_t> URL::port() const {
    const auto text = absoluteString();
    auto view = urls::parse_uri_reference(text);
    if (!view || !view->has_port() || view->port().empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : view->port()) {
        // Checked before multiplying, so that value * 10 + 9 still fits. A longer number gives no
        // port instead of overflowing.
        if (value > (INT64_MAX - 9) / 10) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string URL::percentEncodedPath() const {
    const auto text = absoluteString();
    auto view = urls::parse_uri_reference(text);
    return view ? std::string(view->encoded_path()) : std::string();
}

std::string URL::path() const {
    std::string p = detail::percentDecode(percentEncodedPath());
    // The slash of the root path alone is kept, so "/a/b//" gives "/a/b" and "/" stays "/".
    while (p.size() > 1 && p.ends_with('/'))
        p.pop_back();
    return p;
}

std::optional<std::string> URL::query() const {
    const auto text = absoluteString();
    auto view = urls::parse_uri_reference(text);
    if (!view || !view->has_query()) return std::nullopt;
    return std::string(view->encoded_query());
}

std::optional<std::string> URL::fragment() const {
    const auto text = absoluteString();
    auto view = urls::parse_uri_reference(text);
    if (!view || !view->has_fragment()) return std::nullopt;
    return std::string(view->encoded_fragment());
}

std::string URL::lastPathComponent() const {
    std::string p = path();
    if (p.empty() || p == "/") return p;
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string URL::pathExtension() const {
    const std::string last = lastPathComponent();
    const auto dot = last.rfind('.');
    // A dot in first place marks a hidden file, not an extension: ".profile" has none, while
    // "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = last.substr(dot + 1);
    if (ext.find_first_of(" /") != std::string::npos) return {};
    return ext;
}

bool URL::hasDirectoryPath() const {
    // This needs the encoded path, because path() has already removed trailing slashes.
    return percentEncodedPath().ends_with('/');
}

bool URL::isFileURL() const {
    const std::string s = scheme();
    // Setting bit 0x20 lowers an ASCII capital, so "FILE" matches too.
    return s.size() == 4 && (s[0] | 0x20) == 'f' && (s[1] | 0x20) == 'i' && (s[2] | 0x20) == 'l' &&
           (s[3] | 0x20) == 'e';
}

URL URL::withEncodedPath(const std::string& encodedPath) const {
    const auto text = absoluteString();
    auto view = urls::parse_uri_reference(text);
    if (!view) return *this;
    urls::url copy(*view);
    // Only the path is replaced; the query and fragment stay. The argument must already be
    // percent-encoded.
    copy.set_encoded_path(encodedPath);
    return URL(std::string(copy.buffer()), nullptr);
}

URL URL::standardized() const {
    return withEncodedPath(removeDotSegments(percentEncodedPath()));
}

URL URL::appendingPathComponent(std::string_view component, std::optional<bool> isDirectory) const {
    std::string p = percentEncodedPath();
    if (!p.ends_with('/')) p += '/';
    // A "/" in the component passes unencoded and so adds several segments, whereas a "%" is
    // escaped as plain text.
    p += detail::percentEncode(component, detail::URLPart::path);
    if (isDirectory.value_or(false) && !p.ends_with('/')) p += '/';
    URL result = withEncodedPath(p);
    // The disk is asked only when the caller left the question open and the URL is a file URL. It
    // takes the decoded path, since names on disk hold no escapes.
    if (!isDirectory && isFileURL() && !p.ends_with('/') && isDirectoryOnDisk(result.path())) {
        result = withEncodedPath(p + "/");
    }
    return result;
}

URL URL::deletingLastPathComponent() const {
    std::string p = percentEncodedPath();
    // Trailing slashes go first, so that "/a/b/" loses "b" and gives "/a/", not itself again.
    while (p.size() > 1 && p.ends_with('/'))
        p.pop_back();
    const auto slash = p.rfind('/');
    // A relative path of one segment has no parent to name, so the current directory stands for
    // it.
    if (slash == std::string::npos) return withEncodedPath("./");
    return withEncodedPath(p.substr(0, slash + 1));
}

std::string URL::description() const {
    if (!base_) return string_;
    return string_ + " -- " + base_->absoluteString();
}

bool operator==(const URL& a, const URL& b) {
    // Text and bases are compared as stored, without resolving: a relative URL differs from its
    // own absoluteURL(). Two bases are compared by value, down their whole chains.
    if (a.string_ != b.string_) return false;
    if (!a.base_ || !b.base_) return !a.base_ && !b.base_;
    return *a.base_ == *b.base_;
}

}  // namespace platform::foundation
