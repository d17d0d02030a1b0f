#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::extensionkit {

namespace detail {
struct TypeRecord;
struct DynamicType;
}  // namespace detail

// A uniform type: a reverse-DNS identifier placed in a conformance tree ("public.png" conforms
// to "public.image", which conforms to "public.data" and "public.content", ...).
//
// The declared types are a fixed table of the types that shares carry. Every other type is
// dynamic: its identifier is "dyn.mime." followed by the MIME type with its "/" replaced by "."
// ("dyn.mime.application.x-foo"), so that a file of any kind still has a type. A dynamic type
// conforms to "public.data" (and so "public.item"), to every declared type whose MIME type
// shared-mime-info calls a supertype of its own, and, by its MIME media type, to "public.text",
// "public.image", "public.movie" or "public.audio".
//
// The static members are ordinary objects initialised with the program: do not read them from
// other static initialisers.
class UTType {
  public:
    // Declared identifiers (compared without regard to ASCII case) and well-formed dynamic
    // identifiers give a type; anything else gives nothing.
    static std::optional<UTType> fromIdentifier(std::string_view identifier);
    // The type of a MIME type (aliases resolved through shared-mime-info); a MIME type that
    // names none of the declared types gives its dynamic type. Malformed text gives nothing.
    static std::optional<UTType> fromMIMEType(std::string_view mimeType);
    // The type a file name's extension stands for ("JPG" and "jpg" alike); nothing when there
    // is no extension or nothing is known about it.
    static std::optional<UTType> fromFilenameExtension(std::string_view extension);
    // The type of the item at `path`, guessed from its first bytes and its name through
    // shared-mime-info: "public.folder" for a directory, and for an unreadable or vanished file
    // whatever its name says. Never fails: the least it gives is "public.data".
    static UTType forFile(const std::filesystem::path& path);
    // The type of bytes held in memory, with an optional file name as a hint.
    static UTType forData(std::string_view bytes, std::string_view fileName = {});

    const std::string& identifier() const;
    bool isDynamic() const { return dynamic_ != nullptr; }
    bool isDeclared() const { return record_ != nullptr; }

    // Reflexive and transitive.
    bool conforms(const UTType& to) const;
    // The identifiers this type conforms to directly.
    std::vector<std::string> supertypeIdentifiers() const;

    std::optional<std::string> preferredFilenameExtension() const;
    std::optional<std::string> preferredMIMEType() const;

    friend bool operator==(const UTType& a, const UTType& b) {
        return a.identifier() == b.identifier();
    }

    static const UTType item;
    static const UTType content;
    static const UTType compositeContent;
    static const UTType data;
    static const UTType directory;
    static const UTType folder;
    static const UTType package;
    static const UTType url;
    static const UTType fileURL;
    static const UTType internetLocation;  // com.apple.web-internet-location (".webloc")
    static const UTType text;
    static const UTType plainText;
    static const UTType utf8PlainText;
    static const UTType utf16PlainText;
    static const UTType rtf;
    static const UTType rtfd;
    static const UTType flatRTFD;
    static const UTType html;
    static const UTType xml;
    static const UTType json;
    static const UTType commaSeparatedText;
    static const UTType propertyList;
    static const UTType image;
    static const UTType png;
    static const UTType jpeg;
    static const UTType tiff;
    static const UTType gif;
    static const UTType heic;
    static const UTType bmp;
    static const UTType webP;
    static const UTType svg;
    static const UTType audiovisualContent;
    static const UTType movie;
    static const UTType video;
    static const UTType mpeg4Movie;
    static const UTType quickTimeMovie;
    static const UTType audio;
    static const UTType mp3;
    static const UTType mpeg4Audio;
    static const UTType wav;
    static const UTType pdf;
    static const UTType archive;
    static const UTType zip;
    static const UTType gzip;

  private:
    explicit UTType(const detail::TypeRecord* record) : record_(record) {}
    explicit UTType(std::shared_ptr<const detail::DynamicType> dynamic)
        : dynamic_(std::move(dynamic)) {}
    static UTType declared(std::string_view identifier);
    static UTType dynamicForMIME(std::string_view mimeType);

    const detail::TypeRecord* record_ = nullptr;
    std::shared_ptr<const detail::DynamicType> dynamic_;
};

}  // namespace platform::extensionkit
