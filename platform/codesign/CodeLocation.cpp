#include "platform/codesign/CodeLocation.h"

#include "platform/codesign/CodeSignError.h"
#include "platform/foundation/bundle/Bundle.h"

#include <string_view>
#include <system_error>

namespace platform::codesign {

namespace {

namespace fs = std::filesystem;

fs::path normalised(const fs::path& path) {
    fs::path result = fs::absolute(path).lexically_normal();
    // "X.app/" names the same bundle as "X.app".
    if (!result.has_filename() && result.has_parent_path()) result = result.parent_path();
    return result;
}

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Only the bundle layout has a place for the signature; flat directories are not code.
bool isBundleDirectory(const fs::path& dir) {
    return dir.extension() == ".app" || dir.extension() == ".appex" ||
           isFile(dir / "Contents" / "Info.plist");
}

// Fills in the bundle's parts; a broken Info.plist cannot be sealed nor checked.
CodeLocation bundleLocation(const foundation::Bundle& bundle) {
    CodeLocation code;
    code.bundle = bundle.bundlePath();
    const fs::path infoPlist = bundle.bundlePath() / "Contents" / "Info.plist";
    if (!isFile(infoPlist)) return code;  // a bundle may do without one
    if (bundle.infoPlistError()) {
        throw CodeSignError("the Info.plist of " + bundle.bundlePath().string() +
                            " is unreadable: " + *bundle.infoPlistError());
    }
    code.infoPlist = infoPlist;
    return code;
}

}  // namespace

fs::path CodeLocation::signatureFile() const {
    return bundle ? *bundle / "Contents" / "_CodeSignature" / "CodeSignature" : fs::path();
}

CodeLocation CodeLocation::resolve(const fs::path& path) {
    const fs::path where = normalised(path);
    std::error_code error;
    const fs::file_status status = fs::status(where, error);
    if (error || !fs::exists(status)) throw CodeSignError(where.string() + " does not exist");
    if (fs::is_regular_file(status)) return forExecutable(where);
    if (!fs::is_directory(status) || !isBundleDirectory(where)) {
        throw CodeSignError(where.string() + " is neither a bundle nor an executable");
    }

    const foundation::Bundle bundle(where);
    CodeLocation code = bundleLocation(bundle);
    const auto& executable = bundle.executablePath();
    if (!executable || !isFile(*executable)) {
        throw CodeSignError(where.string() + " names no executable (CFBundleExecutable in its " +
                            "Contents/Info.plist, or Contents/MacOS/" + where.stem().string() +
                            ")");
    }
    if (normalised(*executable).parent_path() != where / "Contents" / "MacOS") {
        throw CodeSignError("the executable of " + where.string() + " is not in Contents/MacOS");
    }
    code.executable = normalised(*executable);
    return code;
}

CodeLocation CodeLocation::forExecutable(const fs::path& executable) {
    fs::path exe = normalised(executable);
    // The kernel's name for an image whose file was replaced or removed since it started.
    constexpr std::string_view deleted = " (deleted)";
    const std::string text = exe.string();
    std::error_code error;
    if (!fs::exists(exe, error) && text.ends_with(deleted)) {
        exe = text.substr(0, text.size() - deleted.size());
    }

    const foundation::Bundle bundle = foundation::Bundle::forExecutable(exe);
    if (bundle.isBareExecutable()) {
        CodeLocation code;
        code.executable = exe;
        return code;
    }
    CodeLocation code = bundleLocation(bundle);
    code.executable = exe;
    // Only the main executable is sealed; a helper beside it must not pass as the bundle.
    const foundation::PlistValue* main = bundle.objectForInfoDictionaryKey("CFBundleExecutable");
    if (main && main->string() && *main->string() != exe.filename().string()) {
        throw CodeSignError(exe.string() + " is not the main executable of " +
                            bundle.bundlePath().string() + " (that is " + *main->string() + ")");
    }
    return code;
}

}  // namespace platform::codesign
