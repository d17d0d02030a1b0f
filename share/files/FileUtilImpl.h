#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/foundation/url/URL.h"
#include "platform/ui/image/Image.h"
#include "share/files/FileUtil.h"

// File facts from the file system, the type database and the thumbnailer. Stateless.
class FileUtilImpl : public FileUtil {
  public:
    // The side of the thumbnail square, in points.
    static constexpr double thumbnailSide = 60.0;

    boost::asio::awaitable<SkiffFile> makeSkiffFile(platform::foundation::URL url) override;

    // The sum of the items' sizes (a symbolic link counts as itself); items that cannot be
    // read, and URLs that name no local file, add nothing.
    static std::uint64_t totalSize(const std::vector<platform::foundation::URL>& urls);
    // The localised kind of the file, or "(Unknown Type)".
    static std::string typeDescription(const platform::foundation::URL& url);
    // A thumbnail of the file at scale 1, upright and with an empty label; the "doc" symbol for
    // anything the thumbnailer cannot render.
    static boost::asio::awaitable<platform::ui::Image> thumbnail(platform::foundation::URL url,
                                                                 double width, double height);
};
