#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// A URL value: a URI reference, optionally relative to a base URL. Characters a URI may not
// hold are percent-encoded when it is made from a string, so text with blanks still gives a
// URL. Accessors answer for the absolute URL (the reference resolved against its base).
class URL {
  public:
    // Empty text, or text that is no URI reference even after encoding, gives nothing.
    static std::optional<URL> fromString(std::string_view text, const URL* relativeTo = nullptr);
    // A file URL for a local path; a relative path is taken from the current directory. With no
    // `isDirectory`, a path naming an existing directory gets a trailing "/".
    static URL fileURLWithPath(std::string_view path, std::optional<bool> isDirectory = {});
    // Bytes as UTF-8 (ISO Latin-1 when they are not), then as fromString; empty bytes give
    // nothing. `isAbsolute` returns the absolute URL.
    static std::optional<URL> fromDataRepresentation(const std::vector<std::uint8_t>& bytes,
                                                     const URL* relativeTo, bool isAbsolute);

    // The text as given (encoded), and the text resolved against the base.
    const std::string& relativeString() const { return string_; }
    std::string absoluteString() const;
    URL absoluteURL() const;
    const URL* baseURL() const { return base_.get(); }

    std::string scheme() const;  // "" when there is none
    // Decoded; IPv6 literals without brackets. Nothing when the URL has no authority.
    std::optional<std::string> host() const;
    std::optional<std::int64_t> port() const;
    // Decoded, without a trailing "/" (except for "/" itself).
    std::string path() const;
    std::string percentEncodedPath() const;
    std::optional<std::string> query() const;  // encoded, as on the wire
    std::optional<std::string> fragment() const;

    std::string lastPathComponent() const;
    std::string pathExtension() const;
    bool hasDirectoryPath() const;
    bool isFileURL() const;

    // Without "." and ".." segments; the file system is not consulted.
    URL standardized() const;
    // `component` is percent-encoded as a path; a "/" is added in between when needed. With no
    // `isDirectory`, a file URL whose result is an existing directory gets a trailing "/".
    URL appendingPathComponent(std::string_view component,
                               std::optional<bool> isDirectory = {}) const;
    URL deletingLastPathComponent() const;

    // The relative text, followed by " -- " and the base when there is one.
    std::string description() const;

    friend bool operator==(const URL& a, const URL& b);

  private:
    URL(std::string text, std::shared_ptr<const URL> base)
        : string_(std::move(text)), base_(std::move(base)) {}
    URL withEncodedPath(const std::string& encodedPath) const;

    std::string string_;
    std::shared_ptr<const URL> base_;
};

}  // namespace platform::foundation

template <>
struct std::hash<platform::foundation::URL> {
    std::size_t operator()(const platform::foundation::URL& url) const noexcept {
        return std::hash<std::string>()(url.absoluteString());
    }
};
