#include "platform/foundation/filetype/FileTypeDescription.h"

#include <gio/gio.h>

#include <memory>

namespace platform::foundation {

namespace {

template <typename T>
struct GObjectUnref {
    void operator()(T* object) const { g_object_unref(object); }
};
struct GFree {
    void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

std::optional<std::string> guessedContentType(const std::filesystem::path& path) {
    const std::unique_ptr<GFile, GObjectUnref<GFile>> file(g_file_new_for_path(path.c_str()));
    GError* error = nullptr;
    // Not the fast attribute: the full one sniffs the file's first bytes as well as its name.
    const std::unique_ptr<GFileInfo, GObjectUnref<GFileInfo>> info(
        g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                          G_FILE_QUERY_INFO_NONE, nullptr, &error));
    if (!info) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const char* type = g_file_info_get_content_type(info.get());
    if (type == nullptr || g_content_type_is_unknown(type)) return std::nullopt;
    // GIO answers in MIME types on Linux; keep the answer in that form.
    const std::unique_ptr<gchar, GFree> mime(g_content_type_get_mime_type(type));
    return std::string(mime ? mime.get() : type);
}

std::string localizedTypeDescription(const std::filesystem::path& path) {
    const std::optional<std::string> type = guessedContentType(path);
    if (!type) return unknownTypeDescription;
    const std::unique_ptr<gchar, GFree> description(g_content_type_get_description(type->c_str()));
    if (!description || description.get()[0] == '\0') return unknownTypeDescription;
    return description.get();
}

}  // namespace platform::foundation
