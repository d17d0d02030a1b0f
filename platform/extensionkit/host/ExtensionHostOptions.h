#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::extensionkit {

// One step a script plays once the extension has settled, in command-line order.
struct ScriptStep {
    enum class Kind { search, tapDevice, openInfo, done, snapshot, printViews, printModel };
    Kind kind = Kind::snapshot;
    // The search text, the device name or the snapshot's file.
    std::string value;
    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

// The share-sheet host's command line: what to share, where to show the sheet, what to do.
struct ExtensionHostOptions {
    struct Attachment {
        enum class Kind { file, text, url, image };
        Kind kind = Kind::file;
        // A path for files and images, the text itself for texts and links.
        std::string value;
        friend bool operator==(const Attachment&, const Attachment&) = default;
    };

    class UsageError : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    enum class Appearance { system, light, dark };

    std::vector<Attachment> attachments;
    // The text typed alongside the share (the item's content text).
    std::optional<std::string> contentText;
    // Run without a share request at all.
    bool noContext = false;
    // No window even when a display is there.
    bool headless = false;
    std::vector<ScriptStep> steps;
    // Snapshots' and the headless sheet's appearance; a window follows the desktop's.
    Appearance appearance = Appearance::system;
    // Pixels per point of snapshots.
    int scale = 2;
    // Prints "frame N MS" for each frame a window shows (milliseconds since the host started).
    bool printFrames = false;
    bool help = false;

    // Throws UsageError naming the argument at fault.
    static ExtensionHostOptions parse(const std::vector<std::string>& arguments);
    static const char* usage();
};

}  // namespace platform::extensionkit
