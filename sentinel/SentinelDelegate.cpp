#include "sentinel/SentinelDelegate.h"

#include "platform/oslog/NSLog.h"
#include "platform/xpc/Connection.h"
#include "sentinel/SentinelImpl.h"
#include "sentinel/SentinelType.h"

bool SentinelDelegate::shouldAcceptNewConnection(
    std::shared_ptr<platform::xpc::Connection> connection) {
    connection->setExportedInterface(sentinelInterface());
    auto impl = std::make_shared<SentinelImpl>();
    connection->setExportedObject(impl);
    // The handler holds the instance: the restart needs what the app told us, after the
    // connection itself has let go of its exported object.
    connection->setInvalidationHandler([impl] {
        platform::oslog::NSLog("Connection to GUI was invalidated");
        impl->restartGUI();
    });
    connection->resume();
    return true;
}
