/*
 * Maps identifiers, MIME types, file name extensions and file contents to uniform types, and
 * answers conformance questions about them. A lookup that succeeds ends at a record of one fixed
 * table or, for a MIME type the table does not cover, at a dynamic record built on the spot.
 * Guesses from bytes and names go through GIO to a MIME string and then through fromMIMEType(),
 * where table, aliases and dynamic types meet. The table and its index are function-local statics
 * built on first use, so the static members at the end can be initialised from them. Records do
 * not change once a UTType holds them, so copies share them.
 */
#include "platform/extensionkit/UTType.h"
#include "platform/concurrency/NeverDestroyed.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace platform::extensionkit {

namespace detail {

// One row of the declared table. A UTType keeps a bare pointer to its row, so a row must stay at
// its address for as long as any UTType is in use.
struct TypeRecord {
    std::string identifier;
    std::vector<std::string> parents;
    std::vector<std::string> extensions;  // the first is the preferred one
    std::vector<std::string> mimeTypes;   // the first is the preferred one
};

// What a type outside the table carries instead of a row. It is reached through a shared_ptr to
// const, so copies of a UTType share one instance and none can alter it.
struct DynamicType {
    std::string identifier;
    std::string mimeType;
    // Identifiers of declared types only, so a walk up the tree leaves the dynamic part after one
    // step.
    std::vector<std::string> parents;
};

}  // namespace detail

namespace {

using detail::TypeRecord;

std::string lowercased(std::string_view text) {
    std::string out(text);
    // tolower() is undefined for negative values other than EOF, and plain char may be signed,
    // hence the cast to unsigned char first.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The declared part of the tree. Parents are listed most specific first, as the platform
// declares them; the order only matters for supertypeIdentifiers().
const std::vector<TypeRecord>& records() {
    // Fields are identifier, parents, extensions, MIME types. Write all of them in lower case:
    // lookups lower the caller's text and compare it with these strings as they stand. Each parent
    // must name another row, and parents must not form a cycle. public.item and public.content are
    // two separate roots, so a type that belongs under both, such as public.text, needs a parent
    // leading to each.
    static const concurrency::NeverDestroyed<std::vector<TypeRecord>> table(std::vector<TypeRecord>{
        {"public.item", {}, {}, {}},
        {"public.content", {}, {}, {}},
        {"public.composite-content", {"public.content"}, {}, {}},
        {"public.data", {"public.item"}, {}, {"application/octet-stream"}},
        {"public.directory", {"public.item"}, {}, {}},
        {"public.folder", {"public.directory"}, {}, {"inode/directory"}},
        {"com.apple.package", {"public.directory"}, {}, {}},
        {"public.url", {"public.data"}, {}, {}},
        {"public.file-url", {"public.url"}, {}, {}},
        {"com.apple.web-internet-location", {"public.data"}, {"webloc"}, {}},
        {"public.text", {"public.data", "public.content"}, {}, {}},
        {"public.plain-text", {"public.text"}, {"txt", "text"}, {"text/plain"}},
        {"public.utf8-plain-text", {"public.plain-text"}, {}, {}},
        {"public.utf16-plain-text", {"public.plain-text"}, {}, {}},
        {"public.utf16-external-plain-text", {"public.plain-text"}, {}, {}},
        {"public.rtf", {"public.text"}, {"rtf"}, {"text/rtf", "application/rtf"}},
        {"com.apple.rtfd", {"com.apple.package", "public.composite-content"}, {"rtfd"}, {}},
        {"com.apple.flat-rtfd", {"public.data", "public.composite-content"}, {}, {}},
        {"public.html", {"public.text"}, {"html", "htm"}, {"text/html"}},
        {"public.xml", {"public.text"}, {"xml"}, {"application/xml", "text/xml"}},
        {"public.json", {"public.text"}, {"json"}, {"application/json"}},
        {"public.comma-separated-values-text", {"public.text"}, {"csv"}, {"text/csv"}},
        {"com.apple.property-list", {"public.data"}, {"plist"}, {}},
        {"public.image", {"public.data", "public.content"}, {}, {}},
        {"public.png", {"public.image"}, {"png"}, {"image/png"}},
        {"public.jpeg", {"public.image"}, {"jpeg", "jpg", "jpe"}, {"image/jpeg"}},
        {"public.tiff", {"public.image"}, {"tiff", "tif"}, {"image/tiff"}},
        {"com.compuserve.gif", {"public.image"}, {"gif"}, {"image/gif"}},
        {"public.heic", {"public.image"}, {"heic"}, {"image/heic"}},
        {"com.microsoft.bmp", {"public.image"}, {"bmp"}, {"image/bmp"}},
        {"org.webmproject.webp", {"public.image"}, {"webp"}, {"image/webp"}},
        {"public.svg-image", {"public.image"}, {"svg"}, {"image/svg+xml"}},
        {"public.audiovisual-content", {"public.data", "public.content"}, {}, {}},
        {"public.movie", {"public.audiovisual-content"}, {}, {}},
        {"public.video", {"public.movie"}, {}, {}},
        {"public.mpeg-4", {"public.movie"}, {"mp4", "mpeg4"}, {"video/mp4"}},
        {"com.apple.quicktime-movie", {"public.movie"}, {"mov", "qt"}, {"video/quicktime"}},
        {"public.audio", {"public.audiovisual-content"}, {}, {}},
        {"public.mp3", {"public.audio"}, {"mp3"}, {"audio/mpeg"}},
        {"public.mpeg-4-audio", {"public.mpeg-4", "public.audio"}, {"m4a"}, {"audio/mp4"}},
        {"com.microsoft.waveform-audio", {"public.audio"}, {"wav", "wave"}, {"audio/x-wav"}},
        {"com.adobe.pdf",
         {"public.data", "public.composite-content"},
         {"pdf"},
         {"application/pdf"}},
        {"public.archive", {"public.data"}, {}, {}},
        {"public.zip-archive", {"public.data", "public.archive"}, {"zip"}, {"application/zip"}},
        {"org.gnu.gnu-zip-archive",
         {"public.data", "public.archive"},
         {"gz", "gzip"},
         {"application/gzip"}},
    });
    return *table;
}

const TypeRecord* findRecord(std::string_view identifier) {
    using Index = std::unordered_map<std::string, const TypeRecord*>;
    // Built by the first call, then only read. The values point into the vector of records(),
    // which is const and so never reallocates under them.
    static const concurrency::NeverDestroyed<Index> index([] {
        Index map;
        // The loop variable must be a reference; a copy would leave the index pointing at a
        // temporary.
        for (const auto& r : records())
            map.emplace(r.identifier, &r);
        return map;
    }());
    // Only the query is lowered, so "Public.PNG" finds "public.png".
    auto it = index->find(lowercased(identifier));
    return it == index->end() ? nullptr : it->second;
}

bool isMIMEToken(std::string_view part) {
    // The length limit applies to each side of the slash separately, and an empty side is refused.
    if (part.empty() || part.size() > 127) return false;
    return std::all_of(part.begin(), part.end(), [](char c) {
        // Semicolons, spaces and further slashes are left out, so a MIME type with parameters,
        // such as "text/plain; charset=utf-8", does not pass.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' ||
               c == '_';
    });
}

// "type/subtype" in lower case, or nothing when the text is not of that shape.
std::optional<std::string> normalisedMIME(std::string_view text) {
    auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto type = text.substr(0, slash);
    auto subtype = text.substr(slash + 1);
    // A dot is refused before the slash but allowed after it. Dynamic identifiers write the slash
    // as a dot, and fromIdentifier() turns the first dot back; a dot in the type part would make
    // that first dot the wrong one.
    if (!isMIMEToken(type) || type.find('.') != std::string_view::npos || !isMIMEToken(subtype)) {
        return std::nullopt;
    }
    return lowercased(text);
}

// Strings returned by GLib must go back through g_free(), not delete.
struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFree>;

// shared-mime-info's guess; "application/octet-stream" when it knows nothing.
std::string guessMIME(const std::string& fileName, const std::string& bytes) {
    gboolean uncertain = FALSE;
    // Null tells GIO that the name or the data is absent, so it guesses from the other one. The
    // uncertain flag is ignored here because callers want the best guess there is;
    // fromFilenameExtension() is stricter.
    GString type(g_content_type_guess(
        fileName.empty() ? nullptr : fileName.c_str(),
        bytes.empty() ? nullptr : reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
        &uncertain));
    if (!type) return "application/octet-stream";
    // On Linux a content type is a MIME type; ask anyway in case GIO ever says otherwise.
    GString mime(g_content_type_get_mime_type(type.get()));
    return mime ? std::string(mime.get()) : std::string(type.get());
}

// In bytes. forFile() reads at most this much, while forData(), whose bytes are already in memory,
// passes on up to 16 times as much, 65536 bytes.
constexpr std::size_t kSniffLength = 4096;

}  // namespace

UTType UTType::declared(std::string_view identifier) {
    const TypeRecord* record = findRecord(identifier);
    // The identifiers come from the definitions at the end of the file, so a miss means they and
    // the table disagree. Thrown during static initialisation, this ends the program before
    // main().
    if (record == nullptr) throw std::logic_error("undeclared type " + std::string(identifier));
    return UTType(record);
}

// Expects text that normalisedMIME() has already accepted: lower case, one slash, no dot before
// it. It does not look for a declared type first; fromMIMEType() does that.
UTType UTType::dynamicForMIME(std::string_view mimeType) {
    std::string mime(mimeType);
    auto dynamic = std::make_shared<detail::DynamicType>();
    dynamic->mimeType = mime;
    std::string dotted = mime;
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    // "application/vnd.foo" becomes "dyn.mime.application.vnd.foo".
    dynamic->identifier = "dyn.mime." + dotted;
    for (const auto& r : records()) {
        for (const auto& super : r.mimeTypes) {
            // One matching MIME type is enough. Leaving the inner loop keeps a row with several,
            // such as public.rtf, from being added twice.
            if (g_content_type_is_a(mime.c_str(), super.c_str())) {
                dynamic->parents.push_back(r.identifier);
                break;
            }
        }
    }
    auto media = mime.substr(0, mime.find('/'));
    // The media type gives a parent even when shared-mime-info does not know the subtype: an
    // unknown "image/x-foo" still conforms to public.image.
    const char* byMedia = media == "text"    ? "public.text"
                          : media == "image" ? "public.image"
                          : media == "video" ? "public.movie"
                          : media == "audio" ? "public.audio"
                                             : nullptr;
    // The loop above may have added the same parent already, so look before appending.
    auto add = [&](const char* id) {
        if (std::find(dynamic->parents.begin(), dynamic->parents.end(), id) ==
            dynamic->parents.end()) {
            dynamic->parents.emplace_back(id);
        }
    };
    if (byMedia != nullptr) add(byMedia);
    // Added last and without condition, so a dynamic type has at least one parent and reaches
    // public.item through it.
    add("public.data");
    return UTType(std::shared_ptr<const detail::DynamicType>(std::move(dynamic)));
}

std::optional<UTType> UTType::fromIdentifier(std::string_view identifier) {
    // Declared identifiers go first; only what the table lacks is tried as a dynamic one.
    if (const TypeRecord* record = findRecord(identifier)) return UTType(record);
    constexpr std::string_view prefix = "dyn.mime.";
    auto lower = lowercased(identifier);
    if (lower.rfind(prefix, 0) != 0) return std::nullopt;
    std::string mime = lower.substr(prefix.size());
    // The first dot stands for the slash, and later ones belong to the subtype:
    // "application.vnd.foo" gives back "application/vnd.foo". With no dot there is no subtype,
    // hence nothing.
    auto dot = mime.find('.');
    if (dot == std::string::npos) return std::nullopt;
    mime[dot] = '/';
    // Going through the full lookup validates the text and keeps one type per MIME type:
    // "dyn.mime.image.png" gives the declared public.png, not a dynamic twin.
    return fromMIMEType(mime);
}

std::optional<UTType> UTType::fromMIMEType(std::string_view mimeType) {
    auto mime = normalisedMIME(mimeType);
    if (!mime) return std::nullopt;
    // Exact matches are tried over the whole table before any alias, so a MIME type listed in a
    // row gets that row whatever the shared-mime-info database says.
    for (const auto& r : records()) {
        for (const auto& m : r.mimeTypes) {
            if (m == *mime) return UTType(&r);
        }
    }
    // Aliases ("application/x-pdf" for "application/pdf") are equal in shared-mime-info's eyes.
    for (const auto& r : records()) {
        for (const auto& m : r.mimeTypes) {
            if (g_content_type_equals(mime->c_str(), m.c_str())) return UTType(&r);
        }
    }
    return dynamicForMIME(*mime);
}

std::optional<UTType> UTType::fromFilenameExtension(std::string_view extension) {
    // The caller passes the bare extension: ".jpg" and "tar.gz" both give nothing.
    if (extension.empty() || extension.find('/') != std::string_view::npos ||
        extension.find('.') != std::string_view::npos) {
        return std::nullopt;
    }
    auto lower = lowercased(extension);
    for (const auto& r : records()) {
        for (const auto& e : r.extensions) {
            if (e == lower) return UTType(&r);
        }
    }
    gboolean uncertain = FALSE;
    // The caller's case is kept for GIO, since shared-mime-info has patterns that depend on it,
    // such as "*.C" for C++ beside "*.c" for C.
    std::string name = "file." + std::string(extension);
    GString type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    // With only a made-up name to go on, an uncertain answer means the extension is unknown, and
    // the caller gets nothing instead of a generic type.
    if (!type || uncertain) return std::nullopt;
    GString mime(g_content_type_get_mime_type(type.get()));
    if (!mime) return std::nullopt;
    return fromMIMEType(mime.get());
}

UTType UTType::forData(std::string_view bytes, std::string_view fileName) {
    std::string sniff(bytes.substr(0, std::min(bytes.size(), kSniffLength * 16)));
    auto type = fromMIMEType(guessMIME(std::string(fileName), sniff));
    // A guess that is not a well-formed MIME type falls back to public.data.
    return type ? *type : data;
}

UTType UTType::forFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code form does not throw, and status() follows links, so a link to a directory
    // counts as a directory.
    auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::is_directory(status)) return folder;
    std::string bytes;
    // Only regular files are read: opening a FIFO or a device could block or have effects.
    if (!ec && std::filesystem::is_regular_file(status)) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            bytes.resize(kSniffLength);
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            // Cut back to what was really read. A 100-byte file sets the stream's fail bit but
            // leaves gcount() at 100; without the cut, 3996 zero bytes would be sniffed as
            // content. A file that cannot be opened leaves bytes empty, and its name decides.
            bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        }
    }
    std::string mime = guessMIME(path.filename().string(), bytes);
    // shared-mime-info has no entry for some of the platform's own kinds (".webloc" shortcuts
    // are XML property lists to it): where its answer is only generic, our extension wins.
    static constexpr std::string_view kGeneric[] = {"application/octet-stream", "text/plain",
                                                    "application/xml", "text/xml",
                                                    "application/x-zerosize"};
    if (std::find(std::begin(kGeneric), std::end(kGeneric), mime) != std::end(kGeneric)) {
        auto extension = path.extension().string();
        // extension() includes the dot, so a size of 1 is a name ending in a bare dot.
        if (extension.size() > 1) {
            if (auto byName = fromFilenameExtension(extension.substr(1));
                byName && byName->isDeclared() && byName->preferredMIMEType() != mime) {
                return *byName;
            }
        }
    }
    auto type = fromMIMEType(mime);
    return type ? *type : data;
}

const std::string& UTType::identifier() const {
    // The constructors set exactly one of record_ and dynamic_. For a dynamic type the reference
    // is good only while some copy of the UTType is alive.
    return record_ != nullptr ? record_->identifier : dynamic_->identifier;
}

std::vector<std::string> UTType::supertypeIdentifiers() const {
    return record_ != nullptr ? record_->parents : dynamic_->parents;
}

bool UTType::conforms(const UTType& to) const {
    if (*this == to) return true;
    // The declared tree is small and acyclic; a work list keeps the walk free of recursion.
    std::vector<std::string> pending = supertypeIdentifiers();
    std::vector<std::string> seen;
    while (!pending.empty()) {
        std::string id = std::move(pending.back());
        pending.pop_back();
        if (id == to.identifier()) return true;
        // Branches can meet again higher up. public.mpeg-4-audio reaches
        // public.audiovisual-content through both public.audio and public.mpeg-4; the second
        // arrival is dropped here, so its ancestors are not walked twice.
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        if (const TypeRecord* r = findRecord(id)) {
            pending.insert(pending.end(), r->parents.begin(), r->parents.end());
        }
    }
    return false;
}

std::optional<std::string> UTType::preferredFilenameExtension() const {
    // Dynamic types have no extension to offer, and neither do abstract declared ones such as
    // public.image.
    if (record_ != nullptr && !record_->extensions.empty()) return record_->extensions.front();
    return std::nullopt;
}

std::optional<std::string> UTType::preferredMIMEType() const {
    if (record_ != nullptr) {
        if (record_->mimeTypes.empty()) return std::nullopt;
        return record_->mimeTypes.front();
    }
    // The lower-case text the type was made from, so fromMIMEType() on it leads back to an equal
    // type.
    return dynamic_->mimeType;
}

// Each name here must have a row in the table, or declared() throws. The definitions do not depend
// on one another, so their order is free.
const UTType UTType::item = declared("public.item");
const UTType UTType::content = declared("public.content");
const UTType UTType::compositeContent = declared("public.composite-content");
const UTType UTType::data = declared("public.data");
const UTType UTType::directory = declared("public.directory");
const UTType UTType::folder = declared("public.folder");
const UTType UTType::package = declared("com.apple.package");
const UTType UTType::url = declared("public.url");
const UTType UTType::fileURL = declared("public.file-url");
const UTType UTType::internetLocation = declared("com.apple.web-internet-location");
const UTType UTType::text = declared("public.text");
const UTType UTType::plainText = declared("public.plain-text");
const UTType UTType::utf8PlainText = declared("public.utf8-plain-text");
const UTType UTType::utf16PlainText = declared("public.utf16-plain-text");
const UTType UTType::rtf = declared("public.rtf");
const UTType UTType::rtfd = declared("com.apple.rtfd");
const UTType UTType::flatRTFD = declared("com.apple.flat-rtfd");
const UTType UTType::html = declared("public.html");
const UTType UTType::xml = declared("public.xml");
const UTType UTType::json = declared("public.json");
const UTType UTType::commaSeparatedText = declared("public.comma-separated-values-text");
const UTType UTType::propertyList = declared("com.apple.property-list");
const UTType UTType::image = declared("public.image");
const UTType UTType::png = declared("public.png");
const UTType UTType::jpeg = declared("public.jpeg");
const UTType UTType::tiff = declared("public.tiff");
const UTType UTType::gif = declared("com.compuserve.gif");
const UTType UTType::heic = declared("public.heic");
const UTType UTType::bmp = declared("com.microsoft.bmp");
const UTType UTType::webP = declared("org.webmproject.webp");
const UTType UTType::svg = declared("public.svg-image");
const UTType UTType::audiovisualContent = declared("public.audiovisual-content");
const UTType UTType::movie = declared("public.movie");
const UTType UTType::video = declared("public.video");
const UTType UTType::mpeg4Movie = declared("public.mpeg-4");
const UTType UTType::quickTimeMovie = declared("com.apple.quicktime-movie");
const UTType UTType::audio = declared("public.audio");
const UTType UTType::mp3 = declared("public.mp3");
const UTType UTType::mpeg4Audio = declared("public.mpeg-4-audio");
const UTType UTType::wav = declared("com.microsoft.waveform-audio");
const UTType UTType::pdf = declared("com.adobe.pdf");
const UTType UTType::archive = declared("public.archive");
const UTType UTType::zip = declared("public.zip-archive");
const UTType UTType::gzip = declared("org.gnu.gnu-zip-archive");

}  // namespace platform::extensionkit
