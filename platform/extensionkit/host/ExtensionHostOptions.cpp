/*
 * Turns the command line into an ExtensionHostOptions in one pass from left to right, throwing
 * UsageError at the first argument it cannot accept. Attachments and script steps go into two
 * separate lists, each in command-line order, so files may stand between steps without changing
 * either order. Single-valued options overwrite their field, so the last one given counts. Only
 * the check that depends on several options together waits until the loop is over.
 */
#include "platform/extensionkit/host/ExtensionHostOptions.h"

namespace platform::extensionkit {

const char* ExtensionHostOptions::usage() {
    // The pieces join into one string literal with static lifetime, so callers must not free it.
    return "usage: bm-share [options] [FILE...]\n"
           "  FILE                 share a file or folder\n"
           "  --text TEXT          share a text\n"
           "  --url URL            share a link\n"
           "  --image FILE         share the picture in FILE as image data\n"
           "  --content-text TEXT  the text typed alongside the share\n"
           "  --no-context         run without a share request\n"
           "  --headless           no window, even when a display is there\n"
           "Steps, played in order once the sheet has settled (each waits for the sheet again):\n"
           "  --search TEXT        type TEXT into the search field\n"
           "  --tap-device NAME    click the row of the device NAME and wait for its send\n"
           "  --open-info          open the info popover\n"
           "  --done               press Done\n"
           "  --snapshot PATH      write the sheet as it is now to the PNG file PATH\n"
           "  --print-views        print what the sheet shows now, one JSON object a line\n"
           "  --print-model        print the sheet's state now (set-up, files, devices, sends)\n"
           "                       as one JSON object on one line\n"
           "  --appearance light|dark   of snapshots and the headless sheet (default: the desktop's)\n"
           "  --scale N            pixels per point of snapshots (default 2)\n"
           "Shows the sheet in a window when a display is there (DISPLAY or WAYLAND_DISPLAY),\n"
           "otherwise runs it headless. Exits 0 when the request completed (Done), 1 when the\n"
           "sheet closed without it (or the steps ended without Done, or one failed), 2 for a bad\n"
           "command line.\n";
}

// Expects the arguments without the program name, since a first plain word would be taken as a
// file.
ExtensionHostOptions ExtensionHostOptions::parse(const std::vector<std::string>& arguments) {
    ExtensionHostOptions options;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Moves i past the value, so the loop does not read it again as an option. The value is
        // taken whatever it looks like: "--text --done" shares the text "--done". arg was bound
        // before the move and still names the option in messages.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw UsageError(arg + " wants a value");
            return arguments[++i];
        };
        auto nonEmpty = [&](const char* what) -> const std::string& {
            const std::string& v = value();
            if (v.empty()) throw UsageError(arg + " wants " + what);
            return v;
        };
        // The test for empty comes before arg[0] is looked at. A lone "-" counts as a file name,
        // and after "--" everything does.
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            if (arg.empty()) throw UsageError("an empty file name");
            options.attachments.push_back({Attachment::Kind::file, arg});
        } else if (arg == "--") {
            // Lets names that begin with a dash be shared: "-- --done" is the file "--done", not a
            // step.
            onlyFiles = true;
        } else if (arg == "-h" || arg == "--help") {
            // Parsing goes on, so a bad argument later in the line still throws.
            options.help = true;
        } else if (arg == "--text") {
            // An empty text is accepted here, while links, files and device names go through
            // nonEmpty().
            options.attachments.push_back({Attachment::Kind::text, value()});
        } else if (arg == "--url") {
            options.attachments.push_back({Attachment::Kind::url, nonEmpty("a link")});
        } else if (arg == "--image") {
            options.attachments.push_back({Attachment::Kind::image, nonEmpty("a file")});
        } else if (arg == "--content-text") {
            // The field is optional, so an empty text given on purpose stays distinct from none
            // given.
            options.contentText = value();
        } else if (arg == "--no-context") {
            options.noContext = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--search") {
            options.steps.push_back({ScriptStep::Kind::search, value()});
        } else if (arg == "--tap-device") {
            options.steps.push_back({ScriptStep::Kind::tapDevice, nonEmpty("a device name")});
        } else if (arg == "--open-info") {
            options.steps.push_back({ScriptStep::Kind::openInfo, {}});
        } else if (arg == "--done") {
            options.steps.push_back({ScriptStep::Kind::done, {}});
        } else if (arg == "--snapshot") {
            options.steps.push_back({ScriptStep::Kind::snapshot, nonEmpty("a file")});
        } else if (arg == "--print-views") {
            options.steps.push_back({ScriptStep::Kind::printViews, {}});
        } else if (arg == "--print-model") {
            options.steps.push_back({ScriptStep::Kind::printModel, {}});
        } else if (arg == "--appearance") {
            const std::string& a = value();
            if (a == "light") {
                options.appearance = Appearance::light;
            } else if (a == "dark") {
                options.appearance = Appearance::dark;
            } else {
                // The desktop's appearance is the default and has no word of its own, so "system"
                // is refused as well.
                throw UsageError("--appearance is light or dark, not " + a);
            }
        } else if (arg == "--scale") {
            const std::string& s = value();
            // Whole strings are compared, so "2x" and "02" are refused, and the one digit left
            // converts by subtraction: '3' - '0' is 3.
            if (s != "1" && s != "2" && s != "3") throw UsageError("--scale is 1, 2 or 3");
            options.scale = s[0] - '0';
        } else if (arg == "--print-frames") {
            options.printFrames = true;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    // Checked after the loop because --no-context may come before or after the items. Even an
    // empty --content-text counts as an item; steps remain allowed.
    if (options.noContext && (!options.attachments.empty() || options.contentText)) {
        throw UsageError("--no-context shares nothing; leave out the items");
    }
    return options;
}

}  // namespace platform::extensionkit
