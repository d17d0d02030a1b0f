/*
 * Works out where a program's bundle lies and loads its info dictionary, from Info.plist or from
 * an ELF section. Lookups by executable or by code address end in forExecutable(), which either
 * builds a directory bundle through the public constructor or fills in a bare one by hand. Paths
 * are made absolute and normal first, because later steps compare them purely as text. Plist and
 * ELF errors are kept as text in infoPlistError_ instead of being thrown, so a Bundle exists even
 * when its info could not be read.
 */
#include "platform/foundation/bundle/Bundle.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>

#include <system_error>

#include "platform/concurrency/NeverDestroyed.h"
#include "platform/foundation/bundle/ElfSections.h"

namespace platform::foundation {

namespace fs = std::filesystem;

namespace {

// Works on the text of the path, so the file need not exist and symlinks are not resolved. If the
// current directory cannot be determined, the path stays as given, though still tidied.
fs::path normalised(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal();
}

bool usesContentsLayout(const fs::path& dir) {
    const fs::path extension = dir.extension();
    std::error_code ec;
    // The extension alone decides for .app and .appex, before the disk is touched. Such a
    // directory counts as a Contents bundle even when its Info.plist is missing, and the
    // constructor then still tries to load it.
    return extension == ".app" || extension == ".appex" ||
           fs::is_regular_file(dir / "Contents" / "Info.plist", ec);
}

fs::path runningExecutable() {
    std::error_code ec;
    std::string target = fs::read_symlink("/proc/self/exe", ec).string();
    constexpr std::string_view deleted = " (deleted)";
    // Linux appends this marker to the link target once the file has been unlinked. Left in place,
    // it would become part of the executable's name and the bundle lookup would use a wrong path.
    if (!ec && target.ends_with(deleted)) target.resize(target.size() - deleted.size());
    if (!ec && !target.empty()) return target;
    return normalised(program_invocation_name ? program_invocation_name : "");
}

}  // namespace

const Bundle& Bundle::main() {
    static const concurrency::NeverDestroyed<Bundle> bundle(forExecutable(runningExecutable()));
    return *bundle;
}

Bundle Bundle::forExecutable(const fs::path& executable) {
    const fs::path exe = normalised(executable);
    const fs::path macOS = exe.parent_path();
    const fs::path contents = macOS.parent_path();
    // Both directory names and the layout must match, so a tool in some unrelated MacOS folder
    // stays bare. For /opt/X.app/Contents/MacOS/tool the bundle is /opt/X.app.
    if (macOS.filename() == "MacOS" && contents.filename() == "Contents" &&
        usesContentsLayout(contents.parent_path())) {
        Bundle bundle(contents.parent_path());
        // Replaces the constructor's choice: the path asked about may be a second program in the
        // same MacOS folder, not the one CFBundleExecutable names.
        bundle.executablePath_ = exe;
        return bundle;
    }
    Bundle bundle;
    bundle.bare_ = true;
    bundle.bundlePath_ = exe.parent_path();
    bundle.resourcePath_ = exe.parent_path();
    bundle.executablePath_ = exe;
    bundle.loadEmbeddedInfo(exe);
    return bundle;
}

Bundle Bundle::forAddress(const void* address) {
    Dl_info info{};
    link_map* object = nullptr;
    // With RTLD_DL_LINKMAP, dladdr1 also hands back the loader's entry for the object, whose
    // l_name is the path it was loaded from.
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0 ||
        !object || !object->l_name || object->l_name[0] == '\0') {
        // The program's own link map has an empty name; an address no object holds is
        // treated as the program's too.
        return main();
    }
    // A shared object takes the same route as an executable: /usr/lib/libx.so gets /usr/lib as its
    // bundle directory and its own embedded section as info.
    return forExecutable(object->l_name);
}

Bundle::Bundle(const fs::path& bundlePath) : bundlePath_(normalised(bundlePath)) {
    std::error_code ec;
    contentsLayout_ = usesContentsLayout(bundlePath_);
    const fs::path base = contentsLayout_ ? bundlePath_ / "Contents" : bundlePath_;
    resourcePath_ = contentsLayout_ ? base / "Resources" : base;
    const fs::path infoPlist = base / "Info.plist";
    // A flat directory without Info.plist is no error and leaves infoPlistPath_ unset, while a
    // Contents bundle records the path in any case.
    if (contentsLayout_ || fs::exists(infoPlist, ec)) {
        infoPlistPath_ = infoPlist;
        loadInfoPlist(infoPlist);
    }

    fs::path name = bundlePath_.stem();
    // Needs info_ to be loaded already. Without a string value here the stem serves, so Foo.app
    // looks for Foo.
    if (const PlistValue* value = info_.find("CFBundleExecutable"); value && value->string()) {
        name = *value->string();
    }
    const fs::path candidate = contentsLayout_ ? base / "MacOS" / name : base / name;
    // An empty name would make the candidate the directory itself. A name with no regular file
    // behind it leaves executablePath_ unset.
    if (!name.empty() && fs::is_regular_file(candidate, ec)) executablePath_ = candidate;
}

std::optional<Bundle> Bundle::withPath(const fs::path& bundlePath) {
    std::error_code ec;
    if (!fs::is_directory(bundlePath, ec)) return std::nullopt;
    return Bundle(bundlePath);
}

void Bundle::loadInfoPlist(const fs::path& path) {
    try {
        PlistValue value = PlistValue::readFile(path);
        if (PlistDictionary* dict = value.dictionary()) {
            // Moves the dictionary out of the local value. On the failing paths info_ is not
            // touched and stays empty.
            info_ = std::move(*dict);
        } else {
            infoPlistError_ = path.string() + ": the root is a " + std::string(value.typeName()) +
                              ", not a dictionary";
        }
    } catch (const PlistError& e) {
        infoPlistError_ = e.what();
    }
}

void Bundle::loadEmbeddedInfo(const fs::path& executable) {
    try {
        const auto bytes = readElfSection(executable, kInfoPlistSectionName);
        if (!bytes) return;  // a bare tool without embedded info: an empty dictionary
        PlistValue value = PlistValue::parse(*bytes);
        if (PlistDictionary* dict = value.dictionary()) {
            info_ = std::move(*dict);
        } else {
            infoPlistError_ = executable.string() + ": embedded info is a " +
                              std::string(value.typeName()) + ", not a dictionary";
        }
    } catch (const ElfError& e) {
        // ElfError text already starts with the file's path, so it is passed on as it is. The
        // plist parser below sees just bytes, hence the path and section name are added there.
        infoPlistError_ = e.what();
    } catch (const PlistError& e) {
        infoPlistError_ = executable.string() + ": section " + std::string(kInfoPlistSectionName) +
                          ": " + e.what();
    }
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    const PlistValue* value = info_.find("CFBundleIdentifier");
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

const PlistValue* Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    return info_.find(key);
}

std::optional<fs::path> Bundle::builtInPlugInsPath() const {
    if (bare_) return std::nullopt;
    // The path is composed without looking at the disk, so the folder may not exist.
    return contentsLayout_ ? bundlePath_ / "Contents" / "PlugIns" : bundlePath_ / "PlugIns";
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                std::string_view subdirectory) const {
    if (name.empty()) return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        // The dot is optional in the type: "icon" with "png" or ".png" gives icon.png.
        if (type.front() != '.') file += '.';
        file += type;
    }
    fs::path path = resourcePath_;
    if (!subdirectory.empty()) path /= subdirectory;
    path /= file;
    // A name must not climb out of the resources.
    const fs::path relative = path.lexically_normal().lexically_relative(resourcePath_);
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    return path.lexically_normal();
}

}  // namespace platform::foundation
