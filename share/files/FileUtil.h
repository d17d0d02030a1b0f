#pragma once

#include <boost/asio/awaitable.hpp>

#include "platform/foundation/url/URL.h"
#include "share/files/SkiffFile.h"

// Works out the facts and the thumbnail of a shared file.
class FileUtil {
  public:
    virtual ~FileUtil();

    // Never fails: what cannot be found out gets its fallback (size 0, "(Unknown Type)", the
    // "doc" symbol).
    virtual boost::asio::awaitable<SkiffFile> makeSkiffFile(platform::foundation::URL url) = 0;
};
