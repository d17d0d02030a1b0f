#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "backendlink/FileTarget.h"
#include "platform/extensionkit/NSExtensionContext.h"
#include "share/files/SkiffFile.h"

// What the share sheet needs before it can show anything: the files to send and the devices
// that can take them.
class FileLoader {
  public:
    virtual ~FileLoader();

    // The file targets that belong to the signed-in user. Throws what the backend request
    // failed with.
    virtual boost::asio::awaitable<std::vector<FileTarget>> loadTargets() = 0;

    // The files the shared items stand for, and the number the user expects to see (one per
    // attachment, at least one per item). Throws FileLoadError::Case::invalidFileCount when
    // nothing at all could be made into a file.
    virtual boost::asio::awaitable<std::pair<std::vector<SkiffFile>, int>> loadFiles(
        std::shared_ptr<platform::extensionkit::NSExtensionContext> context) = 0;
};
