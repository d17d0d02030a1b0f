/*
 * Checks URLComponents in both directions: parts set one by one and joined into text, and text
 * parsed into parts. The setters take plain text, so the tests compare the encoded form and the
 * decoded form side by side. Combinations that make no URL must come back empty from string() or
 * url(), and only a negative port throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/foundation/url/URLComponents.h"

namespace {

using platform::foundation::URLComponents;
using platform::foundation::URLQueryItem;

TEST(URLComponents, PathSetterEncodesOutsidePcharAndSlash) {
    struct Case {
        const char* path;
        const char* encoded;
    };
    // A lone "%" is data to the plain setter and becomes "%25". In "a:b/c:d" only the colon of the
    // first segment is encoded, as the path has no leading slash.
    const Case cases[] = {
        {"/a b/ü;x", "/a%20b/%C3%BC;x"},
        {"/100%", "/100%25"},
        {"/a?b#c", "/a%3Fb%23c"},
        {"/[x]", "/%5Bx%5D"},
        {"/-._~!$&'()*+,;=:@/", "/-._~!$&'()*+,;=:@/"},
        {"a:b/c:d", "a%3Ab/c:d"},
        {"/localapi/v0/file-put/nX1 2/my file.txt", "/localapi/v0/file-put/nX1%202/my%20file.txt"},
    };
    for (const auto& c : cases) {
        URLComponents components;
        components.setPath(c.path);
        EXPECT_EQ(components.percentEncodedPath(), c.encoded) << c.path;
        // Decoding must give back exactly the text that was set.
        EXPECT_EQ(components.path(), c.path);
    }
}

TEST(URLComponents, BuildsTheURL) {
    URLComponents components;
    components.scheme = "http";
    components.setHost("127.0.0.1");
    components.setPort(41112);
    components.setPath("/localapi/v0/file-put/id/a b.txt");
    auto url = components.url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "http://127.0.0.1:41112/localapi/v0/file-put/id/a%20b.txt");
    EXPECT_EQ(url->lastPathComponent(), "a b.txt");
    // The parts make a URL without a base, so the description is just its text.
    EXPECT_EQ(components.description(), url->absoluteString());

    // The "&" inside a name must be escaped, or reading the items back would split it in two. A
    // blank becomes "%20", not "+".
    components.setQueryItems(std::vector<URLQueryItem>{{"a", "1 2"}, {"b&c", std::nullopt}});
    EXPECT_EQ(components.string(),
              "http://127.0.0.1:41112/localapi/v0/file-put/id/a%20b.txt?a=1%202&b%26c");
    EXPECT_EQ(components.queryItems(),
              (std::vector<URLQueryItem>{{"a", "1 2"}, {"b&c", std::nullopt}}));

    // Clearing the port and the items must also remove their ":" and "?" from the text.
    components.setPort(std::nullopt);
    components.setQueryItems(std::nullopt);
    EXPECT_EQ(components.string(), "http://127.0.0.1/localapi/v0/file-put/id/a%20b.txt");
}

TEST(URLComponents, PartsThatMakeNoURL) {
    URLComponents relativePathWithHost;
    relativePathWithHost.setHost("h");
    relativePathWithHost.setPath("x");
    EXPECT_FALSE(relativePathWithHost.url());
    EXPECT_FALSE(relativePathWithHost.string());
    // With no URL to show, the description falls back to labelled parts.
    EXPECT_NE(relativePathWithHost.description().find("host: h"), std::string::npos);

    URLComponents doubleSlashWithoutAuthority;
    doubleSlashWithoutAuthority.scheme = "http";
    // The percent-encoded setter stores the path as given, so the double slash reaches string().
    doubleSlashWithoutAuthority.setPercentEncodedPath("//x");
    EXPECT_FALSE(doubleSlashWithoutAuthority.string());

    URLComponents portOnly;
    // A port alone counts as an authority, so the relative path is refused.
    portOnly.setPort(8);
    portOnly.setPath("rel");
    EXPECT_FALSE(portOnly.url());

    URLComponents badHost;
    badHost.scheme = "http";
    // The setter accepts any text that starts with a bracket; the address is checked when the URL
    // is put together.
    badHost.setHost("[not-an-address]");
    EXPECT_FALSE(badHost.url());
    badHost.setHost("a b");  // encoded as a registered name, so still a URL
    EXPECT_EQ(badHost.string(), "http://a%20b");
}

TEST(URLComponents, NegativePortIsRefused) {
    URLComponents components;
    EXPECT_THROW(components.setPort(-1), std::invalid_argument);
    // The refused value must not have been stored.
    EXPECT_FALSE(components.port());
    // Zero is the lowest port accepted.
    components.setPort(0);
    EXPECT_EQ(components.port(), 0);
}

TEST(URLComponents, ParsesAString) {
    // The "%26" in the query is data, so x must decode to "1&2" instead of splitting into another
    // item.
    auto c = URLComponents::fromString("http://u:p@[::1]:8080/a%20b?x=1%262&y#frag");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->scheme, "http");
    EXPECT_EQ(c->user(), "u");
    EXPECT_EQ(c->password(), "p");
    EXPECT_EQ(c->host(), "::1");
    EXPECT_EQ(c->port(), 8080);
    EXPECT_EQ(c->path(), "/a b");
    EXPECT_EQ(c->percentEncodedPath(), "/a%20b");
    EXPECT_EQ(c->queryItems(), (std::vector<URLQueryItem>{{"x", "1&2"}, {"y", std::nullopt}}));
    EXPECT_EQ(c->fragment(), "frag");
    EXPECT_EQ(c->string(), "http://u:p@[::1]:8080/a%20b?x=1%262&y#frag");
    // Unlike URL::fromString, this parser does not encode a raw blank for the caller.
    EXPECT_FALSE(URLComponents::fromString("http://h/a b"));
}

}  // namespace
