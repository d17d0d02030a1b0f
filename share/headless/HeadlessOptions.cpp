/*
 * Turns the command line into a HeadlessOptions value in one pass from left to right. Each
 * argument either becomes an attachment, takes the argument after it as its value, or sets a
 * switch. What depends on several options together is checked after the pass. A bad argument
 * leaves as a UsageError, so a caller gets complete options or none.
 */
#include "share/headless/HeadlessOptions.h"

const char* HeadlessOptions::usage() {
    return "usage: bm-share-headless [options] [FILE...]\n"
           "  FILE                 share a file or folder\n"
           "  --text TEXT          share a text\n"
           "  --url URL            share a link\n"
           "  --image FILE         share the picture in FILE as image data\n"
           "  --content-text TEXT  the text typed alongside the share\n"
           "  --no-context         run without a share request\n"
           "  --search TEXT        type TEXT into the search field once set up (repeatable)\n"
           "  --send NAME          send to the device named NAME once set up\n"
           "Prints the sheet's state as JSON lines while it changes; exits 0 when the set-up\n"
           "completed (and the send, if asked for, delivered at least one file), 1 otherwise.\n";
}

HeadlessOptions HeadlessOptions::parse(const std::vector<std::string>& arguments) {
    HeadlessOptions options;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Takes the next argument as the value and moves i onto it, so the loop never reads it as
        // an option: "--text --url" shares the text "--url". An option that comes last has no
        // value and throws.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw UsageError(arg + " wants a value");
            return arguments[++i];
        };
        // The empty test has to come before arg[0]. A lone "-" counts as a file name, and after
        // "--" so does an argument like "--odd".
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            if (arg.empty()) throw UsageError("an empty file name");
            options.attachments.push_back({Attachment::Kind::file, arg});
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "-h" || arg == "--help") {
            // Parsing goes on after this, so "--help --bogus" still throws.
            options.help = true;
        } else if (arg == "--text") {
            options.attachments.push_back({Attachment::Kind::text, value()});
        } else if (arg == "--url") {
            const std::string& url = value();
            if (url.empty()) throw UsageError("--url wants a link");
            options.attachments.push_back({Attachment::Kind::url, url});
        } else if (arg == "--image") {
            const std::string& path = value();
            if (path.empty()) throw UsageError("--image wants a file");
            options.attachments.push_back({Attachment::Kind::image, path});
        } else if (arg == "--content-text") {
            options.contentText = value();
        } else if (arg == "--no-context") {
            options.noContext = true;
        } else if (arg == "--search") {
            options.searches.push_back(value());
        } else if (arg == "--send") {
            const std::string& name = value();
            if (name.empty()) throw UsageError("--send wants a device name");
            options.sendTo = name;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    // Checked after the loop because the options may come in either order. An empty content text
    // conflicts too, since only its presence is tested.
    if (options.noContext && (!options.attachments.empty() || options.contentText)) {
        throw UsageError("--no-context shares nothing; leave out the items");
    }
    return options;
}
