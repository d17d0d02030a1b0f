#include "platform/foundation/localization/Localization.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/foundation/localization/StringsTable.h"

namespace platform::foundation {

namespace {

// "de_CH.UTF-8@euro" -> "de_CH"; "C" and "POSIX" name no language.
std::string languageOf(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") return {};
    return std::string(locale);
}

void addWithBaseLanguage(std::vector<std::string>& out, const std::string& language) {
    auto add = [&out](const std::string& l) {
        if (!l.empty() && std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
    };
    add(language);
    add(language.substr(0, language.find_first_of("_-")));
}

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Tables are read once per file; a file that cannot be read is remembered as absent.
std::shared_ptr<const StringsTable> tableAt(const std::filesystem::path& path) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<const StringsTable>> cache;
    std::lock_guard lock(mutex);
    if (auto found = cache.find(path); found != cache.end()) return found->second;
    std::shared_ptr<const StringsTable> table;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        try {
            table = std::make_shared<const StringsTable>(StringsTable::read(path));
        } catch (const StringsTableError&) {
        }
    }
    cache.emplace(path, table);
    return table;
}

}  // namespace

std::vector<std::string> preferredLocalizations(const Bundle& bundle) {
    std::vector<std::string> out;
    const char* all = environment("LC_ALL");
    // LANGUAGE is a list, and the C library honours it only outside the C locale; so do we.
    const char* locale = all ? all : environment("LC_MESSAGES");
    if (!locale) locale = environment("LANG");
    const bool cLocale = !locale || languageOf(locale).empty();
    if (const char* list = environment("LANGUAGE"); list && !cLocale) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            addWithBaseLanguage(out, languageOf(rest.substr(0, colon)));
            rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
        }
    }
    if (locale) addWithBaseLanguage(out, languageOf(locale));
    if (const PlistValue* region = bundle.objectForInfoDictionaryKey("CFBundleDevelopmentRegion"))
        if (const std::string* text = region->string()) addWithBaseLanguage(out, *text);
    addWithBaseLanguage(out, "en");
    return out;
}

std::string localizedString(const Bundle& bundle, std::string_view key, std::string_view value,
                            std::string_view table) {
    const std::string tableName = table.empty() ? "Localizable" : std::string(table);
    // A table name is a file name inside the bundle, never a path.
    if (tableName.find('/') == std::string::npos && tableName != "." && tableName != "..") {
        for (const std::string& language : preferredLocalizations(bundle)) {
            const auto path = bundle.resourcePath() / (language + ".lproj") / (tableName + ".mo");
            // The first language the bundle has is the one used, as on the platform: its missing
            // keys do not fall through to other languages.
            if (auto strings = tableAt(path)) {
                if (auto text = strings->lookup(key)) return *text;
                break;
            }
        }
    }
    return value.empty() ? std::string(key) : std::string(value);
}

std::string NSLocalizedString(std::string_view key) {
    return localizedString(Bundle::main(), key, "", "");
}

}  // namespace platform::foundation
