/*
 * Turns what an attachment loaded as (a URL, text, rich text, raw bytes or an image) into the URL
 * of a file to send. Web links and text are written to temporary files, and a .webloc is read and
 * replaced by a link file. A failed write or an unreadable shortcut comes back as nullopt, so
 * callers treat it as "no file" and not as an exception. Images are only encoded and named here;
 * the caller writes them. The one state shared between calls is the set of image names already
 * given out, guarded by a mutex.
 */
#include "share/files/FileShareLoader.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <system_error>

#include "platform/foundation/filemanager/TemporaryDirectory.h"
#include "core/logging/BMLog.h"
#include "platform/foundation/formatters/DateFormatter.h"
#include "platform/foundation/text/UTF16.h"
#include "platform/foundation/plist/WebShortcut.h"
#include "platform/foundation/text/CaseMapping.h"
#include "platform/foundation/text/CharacterSet.h"
#include "platform/foundation/text/Graphemes.h"
#include "platform/imaging/FlatRTFD.h"
#include "platform/imaging/PNGRepresentation.h"
#include "platform/imaging/RTFReader.h"
#include "share/files/TemporaryShareFile.h"

namespace ek = platform::extensionkit;
using platform::foundation::CharacterSet;
using platform::foundation::trimmingCharacters;
using platform::foundation::URL;

namespace {

std::string trimmed(const std::string& text) {
    return trimmingCharacters(text, CharacterSet::whitespacesAndNewlines());
}

// Catches the write error so that one link that cannot be stored does not abort the loading of the
// other attachments.
std::optional<URL> linkFile(const std::string& link) {
    try {
        return writeTemporaryShareFile(false, link);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<URL> textFile(const std::string& text) {
    try {
        return writeTemporaryShareFile(true, text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<URL> urlOf(const ek::ItemURL& item) {
    return URL::fromString(item.absoluteString);
}

std::optional<std::string> utf8Text(std::span<const std::uint8_t> bytes) {
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Bytes that are not valid UTF-8 are refused whole, so binary data never ends up in a text
    // file.
    if (!platform::foundation::isValidUTF8(text)) return std::nullopt;
    return text;
}

}  // namespace

std::vector<std::string> FileShareLoader::rankedTypeIdentifiers(
    const std::vector<std::string>& ids) {
    using Predicate = std::function<bool(const ek::UTType&)>;
    // The order of this array is the order of preference: web links, plain text, rich text, then
    // other text. File URLs conform to the URL type too, so the first rank has to exclude them by
    // name. HTML is text as well, and is kept out of the last rank.
    const Predicate ranks[] = {
        [](const ek::UTType& t) {
            return t.conforms(ek::UTType::url) && !t.conforms(ek::UTType::fileURL);
        },
        [](const ek::UTType& t) { return t.conforms(ek::UTType::plainText); },
        [](const ek::UTType& t) {
            return t.conforms(ek::UTType::rtf) || t.conforms(ek::UTType::flatRTFD);
        },
        [](const ek::UTType& t) {
            return t.conforms(ek::UTType::text) && !t.conforms(ek::UTType::html);
        },
    };
    // Parallel to ids, so that each identifier is looked up once and not once per rank. An unknown
    // identifier leaves an empty slot, which the loop skips.
    std::vector<std::optional<ek::UTType>> types;
    types.reserve(ids.size());
    for (const auto& id : ids)
        types.push_back(ek::UTType::fromIdentifier(id));

    std::vector<std::string> ranked;
    // Ranks on the outside, ids on the inside: within a rank the provider's own order holds. For
    // example, public.html, public.rtf, public.utf8-plain-text, public.url becomes public.url,
    // public.utf8-plain-text, public.rtf, with the HTML dropped.
    for (const auto& qualifies : ranks) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (!types[i] || !qualifies(*types[i])) continue;
            // Plain text and RTF also conform to the general text type, so they qualify again in
            // the last rank; the first, better position is kept.
            if (std::find(ranked.begin(), ranked.end(), ids[i]) != ranked.end()) continue;
            ranked.push_back(ids[i]);
        }
    }
    return ranked;
}

bool FileShareLoader::hasFileLikeType(const ek::NSItemProvider& provider) {
    const ek::UTType* fileLike[] = {&ek::UTType::fileURL, &ek::UTType::image, &ek::UTType::movie,
                                    &ek::UTType::audio};
    return std::any_of(std::begin(fileLike), std::end(fileLike), [&](const ek::UTType* type) {
        return provider.hasItemConformingToTypeIdentifier(type->identifier());
    });
}

std::optional<URL> FileShareLoader::inlineShareFile(const LoadedItem& item,
                                                    const std::string& typeIdentifier) {
    const auto type = ek::UTType::fromIdentifier(typeIdentifier);
    if (const auto* itemURL = std::get_if<ek::ItemURL>(&item)) {
        const auto url = urlOf(*itemURL);
        if (!url) return std::nullopt;
        // Of the local files only a .webloc counts as an inline share. Any other gives nullopt
        // here, so its path is not written out as if it were a link.
        if (url->isFileURL()) return internetShortcut(*url);
        return linkFile(url->absoluteString());
    }
    if (const auto* rich = std::get_if<ek::AttributedText>(&item)) {
        return writeTextFile(rich->string);
    }
    const auto text = string(item, type);
    if (!text) return std::nullopt;
    const std::string clean = trimmed(*text);
    if (clean.empty()) return std::nullopt;
    // The trimmed copy only decides whether there is anything to share; the text itself is written
    // with its spaces and line breaks.
    if (!type || !type->conforms(ek::UTType::url)) return writeTextFile(*text);

    // Text under a link type is a link only when it reads as one; it is never kept as text.
    const auto url = URL::fromString(clean);
    if (!url) return std::nullopt;
    if (url->isFileURL()) return internetShortcut(*url);
    return linkFile(url->absoluteString());
}

std::optional<std::string> FileShareLoader::string(const LoadedItem& item,
                                                   const std::optional<ek::UTType>& type) {
    if (const auto* text = std::get_if<std::string>(&item)) return *text;
    const auto* bytes = std::get_if<ek::ItemData>(&item);
    if (!bytes) return std::nullopt;
    if (type && type->conforms(ek::UTType::rtf)) {
        // When the reader gets no text out of the data, control falls through to the plain UTF-8
        // reading below.
        if (auto text = platform::imaging::rtfPlainText(std::span(*bytes))) return text;
    } else if (type && type->conforms(ek::UTType::flatRTFD)) {
        if (auto text = platform::imaging::rtfdPlainText(std::span(*bytes))) return text;
    }
    return utf8Text(*bytes);
}

std::optional<URL> FileShareLoader::fileURL(const LoadedItem& item) {
    if (const auto* text = std::get_if<std::string>(&item)) return textFile(*text);
    std::optional<URL> url;
    if (const auto* itemURL = std::get_if<ek::ItemURL>(&item)) {
        url = urlOf(*itemURL);
    } else if (const auto* bytes = std::get_if<ek::ItemData>(&item)) {
        url = URL::fromDataRepresentation(*bytes, nullptr, false);
    }
    if (!url) return std::nullopt;
    // A local file is passed on where it lies; only other URLs are wrapped in a link file.
    if (url->isFileURL()) return url;
    return linkFile(url->absoluteString());
}

std::optional<URL> FileShareLoader::internetShortcut(const URL& webloc) {
    if (!webloc.isFileURL()) return std::nullopt;
    // Lowercased first, so "Link.WEBLOC" is recognised too.
    if (platform::foundation::lowercased(webloc.pathExtension()) != "webloc") return std::nullopt;
    std::string link;
    try {
        link = trimmed(platform::foundation::WebShortcut::readFile(webloc.path()).url);
    } catch (const std::exception&) {
        // To resolveAttachment nullopt means "not a shortcut", and it then sends the .webloc file
        // itself.
        return std::nullopt;
    }
    if (link.empty()) return std::nullopt;
    return linkFile(link);
}

std::optional<URL> FileShareLoader::contentTextFile(const ek::NSExtensionItem& item) {
    std::optional<std::string> text;
    if (item.attributedContentText) text = item.attributedContentText->string;
    const std::size_t attachments = item.attachments ? item.attachments->size() : 0;
    // The log shows -1 when the item has no text and 0 when its text is empty. Only the length is
    // logged, not what the user typed.
    const long long characters =
        text ? static_cast<long long>(platform::foundation::graphemeCount(*text)) : -1;
    BMLog::shared().info("share item: " + std::to_string(attachments) + " attachment(s), " +
                             "contentText " + std::to_string(characters) + " chars",
                         LogTag::skiff);
    if (!text) return std::nullopt;
    return writeTextFile(*text);
}

std::optional<URL> FileShareLoader::writeTextFile(const std::string& text) {
    if (trimmed(text).empty()) return std::nullopt;
    return textFile(text);
}

std::optional<std::pair<std::vector<std::uint8_t>, std::string>> FileShareLoader::pngData(
    const LoadedItem& item) {
    std::optional<std::vector<std::uint8_t>> png;
    if (const auto* image = std::get_if<ek::ItemImage>(&item)) {
        png = platform::imaging::pngRepresentation(std::span(image->encoded));
    } else if (const auto* bytes = std::get_if<ek::ItemData>(&item)) {
        png = platform::imaging::pngRepresentation(std::span(*bytes));
    }
    if (!png) return std::nullopt;
    // Named only once there is an image, so that failed conversions take no name.
    return std::pair{std::move(*png), imageFileName()};
}

std::string FileShareLoader::imageFileName() {
    return imageFileName(platform::foundation::Date::now());
}

std::string FileShareLoader::imageFileName(platform::foundation::Date date) {
    platform::foundation::DateFormatter formatter;
    // Names are only precise to the second, so images shared together often get the same stem; the
    // loop below tells them apart.
    formatter.setDateFormat("yyyy-MM-dd HH.mm.ss");
    const std::string stem = formatter.string(date);

    static std::mutex mutex;
    static std::set<std::string> handedOut;
    // Held across both the check and the insert: loads run on a thread pool, and two of them could
    // otherwise settle on the same name.
    std::lock_guard lock(mutex);

    // Only looked at: whoever writes the image makes the directory.
    const std::filesystem::path directory = platform::foundation::temporaryDirectory();
    const auto taken = [&](const std::string& name) {
        // Covers names given out whose file is not written yet, which the look at the disk would
        // miss. Names are not removed again, so none is given out twice in one process.
        if (handedOut.count(name)) return true;
        // With an error code exists() does not throw; a directory that is missing or cannot be
        // read counts as having no such file.
        std::error_code ec;
        return std::filesystem::exists(directory / name, ec);
    };
    std::string name = stem + ".png";
    // Counting starts at 2: if "S.png" is taken, "S 2.png" is tried next, then "S 3.png".
    for (int n = 2; taken(name); ++n)
        name = stem + " " + std::to_string(n) + ".png";
    handedOut.insert(name);
    return name;
}
