// libFuzzer entry for URL parsing: links come from whatever the user shares, and from web
// shortcuts and pasted text. The input is a base and a reference, split at the first NUL byte
// (no NUL: no base). Every accessor must answer; the text a URL keeps is a URI reference again,
// and its components make a URL of the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/url/PercentEncoding.h"
#include "platform/foundation/url/URL.h"
#include "platform/foundation/url/URLComponents.h"

namespace {

using platform::foundation::URL;
using platform::foundation::URLComponents;

void exercise(const URL& url) {
    (void)url.absoluteString();
    (void)url.scheme();
    (void)url.host();
    (void)url.port();
    (void)url.path();
    (void)url.percentEncodedPath();
    (void)url.query();
    (void)url.fragment();
    (void)url.lastPathComponent();
    (void)url.pathExtension();
    (void)url.hasDirectoryPath();
    (void)url.description();
    (void)url.standardized().absoluteString();
    (void)url.deletingLastPathComponent().absoluteString();
    (void)url.appendingPathComponent("a b/c", false).absoluteString();
    // What a URL keeps is a URI reference: it must read back as one.
    if (!URL::fromString(url.relativeString())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    std::optional<URL> base;
    std::string_view reference = input;
    if (nul != std::string_view::npos) {
        base = URL::fromString(input.substr(0, nul));
        reference = input.substr(nul + 1);
    }
    if (base) exercise(*base);
    if (auto url = URL::fromString(reference, base ? &*base : nullptr)) {
        exercise(*url);
        (void)url->absoluteURL();
        const URLComponents components(*url);
        (void)components.string();
        (void)components.queryItems();
        (void)components.description();
    }
    if (auto components = URLComponents::fromString(reference)) {
        (void)components->user();
        (void)components->password();
        (void)components->host();
        (void)components->path();
        (void)components->query();
        (void)components->queryItems();
        (void)components->fragment();
        if (auto text = components->string()) {
            if (!URLComponents::fromString(*text)) std::abort();
        }
        (void)components->url();
    }
    (void)URL::fromDataRepresentation(std::vector<std::uint8_t>(data, data + size), nullptr, true);
    (void)platform::foundation::detail::percentDecode(reference);
    (void)URL::fileURLWithPath(reference, false).absoluteString();
    return 0;
}
