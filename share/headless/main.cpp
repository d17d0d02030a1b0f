// bm-share-headless: the share sheet without its views, for tests and demos.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"
#include "share/headless/HeadlessOptions.h"
#include "share/headless/HeadlessSheet.h"
#include "share/headless/ShareRequest.h"

namespace {

// A std::exception becomes an error line and status 1, so that stopMain() is still reached and
// runMain() in main() can return. The references to the sheet and the status stay valid because
// main() holds both until then.
boost::asio::awaitable<void> runSheet(
    HeadlessSheet& sheet, HeadlessOptions options,
    std::shared_ptr<platform::extensionkit::NSExtensionContext> context, int& status) {
    try {
        status = co_await sheet.run(std::move(options), std::move(context));
    } catch (const std::exception& e) {
        sheet.printError(e.what());
        status = 1;
    }
    platform::concurrency::stopMain();
}

}  // namespace

int main(int argc, char** argv) {
    HeadlessOptions options;
    std::shared_ptr<platform::extensionkit::NSExtensionContext> context;
    try {
        options = HeadlessOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
        // Tested before the share request is made, so help appears even when a named file does not
        // exist.
        if (options.help) {
            std::cout << HeadlessOptions::usage();
            return 0;
        }
        context = makeShareRequest(options);
    } catch (const HeadlessOptions::UsageError& e) {
        std::cerr << "bm-share-headless: " << e.what() << "\n" << HeadlessOptions::usage();
        // 2 means that the run never began; 1 is left for a sheet that ran and failed.
        return 2;
    } catch (const ShareRequestError& e) {
        std::cerr << "bm-share-headless: " << e.what() << "\n";
        return 2;
    }

    HeadlessSheet sheet(std::cout);
    // Stays a failure unless the run stores its own result.
    int status = 1;
    platform::concurrency::detach(platform::concurrency::mainExecutor(),
                                  runSheet(sheet, std::move(options), std::move(context), status));
    platform::concurrency::runMain();
    // Before anything is destroyed: no reply handler may run on a pool thread while the sheet
    // and the process's objects go away.
    sheet.close();
    // Comes after close(), which needs the runtime's threads to have no more replies to handle.
    platform::concurrency::shutdown();
    return status;
}
