/*
 * Looks up named colours in a bundle's asset catalogs and turns their JSON into light and dark
 * values. findColorAsset has scan index a resources folder on the first request for it, then reads
 * and parses a set when its name is first asked for. Results, misses included, stay in catalogs
 * until resetAssetCatalogs, so edits on disk go unseen before that. One mutex guards the map for
 * all threads. Parsing reports bad input by throwing, which findColorAsset turns into a log line
 * and an empty result.
 */
#include "platform/ui/paint/AssetCatalog.h"

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/foundation/bundle/Bundle.h"
#include "platform/oslog/Logger.h"
#include "platform/posix/FileContents.h"

namespace platform::ui::paint {

namespace fs = std::filesystem;

namespace {

// Xcode writes components as "0.478", "0x7A" or "122"; the last two are 0...255.
double component(const nlohmann::json& value) {
    double v = 0;
    if (value.is_number()) {
        v = value.get<double>();
    } else if (value.is_string()) {
        const std::string text = value.get<std::string>();
        std::size_t used = 0;
        if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
            // "0x7A" reads as 122 and gives 122 / 255 = 0.478; used counts only the digits after
            // the prefix, hence the 2 added for the length check below.
            v = double(std::stoul(text.substr(2), &used, 16)) / 255.0;
            used += 2;
        } else {
            v = std::stod(text, &used);
            // Text without a point and above 1 is on the 0...255 scale: "122" becomes 0.478, while
            // "1" stays 1.0. JSON numbers skip this step and must already lie in 0...1.
            if (text.find('.') == std::string::npos && v > 1) v /= 255.0;
        }
        if (used != text.size()) throw std::runtime_error("bad colour component \"" + text + "\"");
    } else {
        throw std::runtime_error("colour component is neither a number nor a string");
    }
    // The negated test also rejects NaN, which std::stod accepts as text; "256" fails here too, as
    // about 1.004.
    if (!(v >= 0 && v <= 1)) throw std::runtime_error("colour component out of range");
    return v;
}

RGBA parseColor(const nlohmann::json& color) {
    if (!color.is_object()) throw std::runtime_error("\"color\" is not an object");
    const auto components = color.find("components");
    if (components == color.end() || !components->is_object()) throw std::runtime_error("colour without components");
    RGBA rgba;
    rgba.alpha = components->contains("alpha") ? component(components->at("alpha")) : 1.0;
    // A grey is given as one white component for all three channels; without it red, green and
    // blue are all required.
    if (components->contains("white")) {
        rgba.red = rgba.green = rgba.blue = component(components->at("white"));
    } else {
        for (const char* key : {"red", "green", "blue"})
            if (!components->contains(key)) throw std::runtime_error(std::string("colour without ") + key);
        rgba.red = component(components->at("red"));
        rgba.green = component(components->at("green"));
        rgba.blue = component(components->at("blue"));
    }
    return rgba;
}

struct Catalog {
    std::map<std::string, fs::path> colorSets;  // name -> Contents.json
    // An empty optional marks a name that is missing or damaged, so it is neither read nor logged
    // again.
    std::map<std::string, std::optional<ColorAsset>> parsed;
    std::set<std::string> reported;
};

// Only indexes paths; no Contents.json is opened here. Errors go to ec and end the walk of that
// folder without throwing, keeping what was found. The depth limit also ends walks through
// directory links that loop.
void scan(const fs::path& folder, Catalog& catalog, int depth) {
    if (depth > 8) return;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        const fs::path path = it->path();
        const std::string ext = path.extension().string();
        if (ext == ".colorset") {
            // emplace keeps the first set found when two share a name.
            catalog.colorSets.emplace(path.stem().string(), path / "Contents.json");
        } else if (ext == ".xcassets" || (depth > 0 && ext.empty())) {
            // Folders without an extension count as groups only below the top level, so an
            // ordinary subfolder of the resources is not entered.
            scan(path, catalog, depth + 1);
        }
    }
}

// Held through scanning, reading and parsing as well, so threads asking for the same colour at
// once read it only once.
std::mutex mutex;
std::map<fs::path, Catalog> catalogs;

fs::path resourcesOf(const fs::path& bundle) {
    if (bundle.empty()) return foundation::Bundle::main().resourcePath();
    return foundation::Bundle(bundle).resourcePath();
}

}  // namespace

const oslog::Logger& assetLog() {
    static const oslog::Logger log("brindlemesh.platform.ui", "assets");
    return log;
}

ColorAsset parseColorSet(const std::string& text) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("not JSON: ") + error.what());
    }
    if (!json.is_object()) throw std::runtime_error("not a JSON object");
    const auto colors = json.find("colors");
    if (colors == json.end() || !colors->is_array() || colors->empty()) throw std::runtime_error("no \"colors\"");
    std::optional<RGBA> light, dark, any;
    // The number conversions and the JSON library throw types of their own; the handlers below
    // turn them into the runtime_error that callers are promised.
    try {
        for (const auto& entry : *colors) {
            if (!entry.is_object() || !entry.contains("color")) throw std::runtime_error("entry without \"color\"");
            bool isDark = false, isOther = false;
            if (const auto appearances = entry.find("appearances"); appearances != entry.end()) {
                if (!appearances->is_array()) throw std::runtime_error("\"appearances\" is not an array");
                for (const auto& a : *appearances) {
                    if (!a.is_object()) throw std::runtime_error("bad appearance");
                    const std::string value = a.value("value", "");
                    if (a.value("appearance", "") == "luminosity" && value == "dark")
                        isDark = true;
                    else
                        isOther = true;  // light luminosity, high contrast: not used here
                }
            }
            // Parsed before the appearance decides its use, so one malformed colour rejects the
            // whole set, even in an entry that would not be chosen.
            const RGBA rgba = parseColor(entry.at("color"));
            if (isDark) {
                dark = rgba;
            } else if (!isOther) {
                if (!light) light = rgba;
            } else if (!any) {
                any = rgba;
            }
        }
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(error.what());
    } catch (const std::invalid_argument&) {
        throw std::runtime_error("bad colour component");
    } catch (const std::out_of_range&) {
        throw std::runtime_error("colour component out of range");
    }
    // The light value falls back to the first entry of another appearance, then to the dark one,
    // so a set with only a dark colour shows it in both schemes.
    if (!light) light = any;
    if (!light) light = dark;
    if (!light) throw std::runtime_error("no usable colour");
    return ColorAsset{*light, dark};
}

std::optional<ColorAsset> findColorAsset(const std::string& name, const fs::path& bundle) {
    const fs::path resources = resourcesOf(bundle);
    std::lock_guard lock(mutex);
    auto [it, inserted] = catalogs.try_emplace(resources);
    Catalog& catalog = it->second;
    if (inserted) scan(resources, catalog, 0);
    if (const auto done = catalog.parsed.find(name); done != catalog.parsed.end()) return done->second;

    std::optional<ColorAsset> result;
    const auto found = catalog.colorSets.find(name);
    if (found == catalog.colorSets.end()) {
        assetLog().error("No color named '" + name + "' found in asset catalog for " + resources.string());
    } else {
        const auto bytes = platform::posix::readFile(found->second, 1 << 20);
        try {
            // Thrown so that a failed read ends like bad JSON: logged, with an empty result.
            if (!bytes) throw std::runtime_error(bytes.reason());
            result = parseColorSet(*bytes);
        } catch (const std::exception& error) {
            assetLog().error("Damaged color set " + found->second.parent_path().string() + ": " + error.what());
        }
    }
    catalog.parsed.emplace(name, result);
    return result;
}

void resetAssetCatalogs() {
    std::lock_guard lock(mutex);
    catalogs.clear();
}

}  // namespace platform::ui::paint
