#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/plist/PropertyList.h"

namespace platform::foundation {

// A program's bundle: where it lives, its Info.plist and its resources.
//
// Two shapes are known. A bundle directory laid out as <X>/Contents/{Info.plist, MacOS/<exe>,
// Resources/}, and a bare executable, whose bundle is the directory it sits in and whose info
// dictionary is embedded in its "__info_plist" ELF section. An unreadable or malformed Info.plist
// leaves the info dictionary empty, with the reason in infoPlistError().
class Bundle {
  public:
    // The running program's bundle, worked out once from /proc/self/exe.
    static const Bundle& main();
    // The bundle a program at this executable path belongs to: what main() is for that program.
    static Bundle forExecutable(const std::filesystem::path& executable);
    // The bundle of the program or shared object whose code holds `address` (a function of a
    // library's own), as Bundle(for:) finds a class's bundle. Code linked into the program
    // itself gives main().
    static Bundle forAddress(const void* address);
    // A bundle directory: "<X>.app", "<X>.appex" or any directory with Contents/Info.plist uses
    // the layout above; other directories are flat (Info.plist and resources directly inside).
    explicit Bundle(const std::filesystem::path& bundlePath);
    // As above, but nullopt when there is no such directory.
    static std::optional<Bundle> withPath(const std::filesystem::path& bundlePath);

    const std::filesystem::path& bundlePath() const { return bundlePath_; }
    const std::filesystem::path& bundleURL() const { return bundlePath_; }
    // CFBundleIdentifier, when the info dictionary has it as a string.
    std::optional<std::string> bundleIdentifier() const;
    const PlistDictionary& infoDictionary() const { return info_; }
    const PlistValue* objectForInfoDictionaryKey(std::string_view key) const;
    // nullopt for a bundle directory that names no executable (no CFBundleExecutable and no
    // file named after the bundle).
    const std::optional<std::filesystem::path>& executablePath() const { return executablePath_; }
    const std::filesystem::path& resourcePath() const { return resourcePath_; }
    // Contents/PlugIns of a bundle directory; nullopt for a bare executable.
    std::optional<std::filesystem::path> builtInPlugInsPath() const;
    // Absent for a bare executable (its info dictionary comes from the ELF section) and for flat
    // bundles without an Info.plist.
    const std::optional<std::filesystem::path>& infoPlistPath() const { return infoPlistPath_; }
    // Why the info dictionary is empty, when reading it failed.
    const std::optional<std::string>& infoPlistError() const { return infoPlistError_; }
    bool isBareExecutable() const { return bare_; }

    // "<resources>/[subdirectory/]name[.type]" when that file or directory exists.
    std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                         std::string_view type = {},
                                                         std::string_view subdirectory = {}) const;

  private:
    Bundle() = default;
    void loadInfoPlist(const std::filesystem::path& path);
    void loadEmbeddedInfo(const std::filesystem::path& executable);

    std::filesystem::path bundlePath_;
    std::filesystem::path resourcePath_;
    std::optional<std::filesystem::path> executablePath_;
    std::optional<std::filesystem::path> infoPlistPath_;
    std::optional<std::string> infoPlistError_;
    PlistDictionary info_;
    bool bare_ = false;
    bool contentsLayout_ = false;
};

}  // namespace platform::foundation
