#pragma once

#include <string>

#include "platform/foundation/url/URL.h"
#include "platform/ui/image/Image.h"

// One shared file as the sheet shows it and the sender sends it. Made once per file by
// FileUtil::makeSkiffFile and passed around by copy.
struct SkiffFile {
    platform::ui::Image thumbnail;
    std::string name;
    // typeDescription, " - ", sizeDescription.
    std::string description;
    platform::foundation::URL url;
    std::string typeDescription;
    std::string sizeDescription;
};
