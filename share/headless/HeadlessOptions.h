#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// bm-share-headless's command line: what to share, and what to do once the sheet is set up.
struct HeadlessOptions {
    // One attachment of the share request, in command-line order.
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

    std::vector<Attachment> attachments;
    // The text typed alongside the share (the item's content text).
    std::optional<std::string> contentText;
    // Run without a share request at all.
    bool noContext = false;
    // Typed into the search field, in order, once the set-up is over.
    std::vector<std::string> searches;
    // Send the files to the device with this name once the set-up (and the searches) are over.
    std::optional<std::string> sendTo;
    bool help = false;

    // Throws UsageError naming the argument at fault.
    static HeadlessOptions parse(const std::vector<std::string>& arguments);
    static const char* usage();
};
