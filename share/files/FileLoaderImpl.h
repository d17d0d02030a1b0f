#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "backendlink/LocalAPIClient.h"
#include "platform/extensionkit/NSItemProvider.h"
#include "platform/foundation/url/URL.h"
#include "share/files/FileLoader.h"
#include "share/files/FileUtil.h"

// Loads over the LocalAPI client and the file service it is given. Holds no state of its own;
// both operations leave the caller's actor and run on the shared pool, strictly one step after
// the other inside.
class FileLoaderImpl : public FileLoader {
  public:
    FileLoaderImpl(std::shared_ptr<LocalAPIClient> localAPIClient,
                   std::shared_ptr<FileUtil> fileUtils);

    boost::asio::awaitable<std::vector<FileTarget>> loadTargets() override;
    boost::asio::awaitable<std::pair<std::vector<SkiffFile>, int>> loadFiles(
        std::shared_ptr<platform::extensionkit::NSExtensionContext> context) override;

    // The targets whose node belongs to the current profile's user, in their order, each with
    // that user as its owner. Never throws: without a profile there are no own targets.
    boost::asio::awaitable<std::vector<FileTarget>> selfOwnedTargets(
        std::vector<FileTarget> targets);

    const std::shared_ptr<LocalAPIClient> localAPIClient;
    const std::shared_ptr<FileUtil> fileUtils;

  private:
    boost::asio::awaitable<std::vector<FileTarget>> loadTargetsHere();
    boost::asio::awaitable<std::vector<FileTarget>> selfOwnedTargetsHere(
        std::vector<FileTarget> targets);
    boost::asio::awaitable<std::pair<std::vector<SkiffFile>, int>> loadFilesHere(
        std::shared_ptr<platform::extensionkit::NSExtensionContext> context);
    // The file an attachment that is no inline share stands for, if any.
    static boost::asio::awaitable<std::optional<platform::foundation::URL>> resolveAttachment(
        std::shared_ptr<platform::extensionkit::NSItemProvider> provider);
};
