#include "sentinel/SentinelDelegate.h"

#include "core/logging/BMLog.h"
#include "platform/oslog/NSLog.h"
#include "platform/xpc/Connection.h"
#include "sentinel/SentinelImpl.h"
#include "sentinel/SentinelType.h"

bool SentinelDelegate::shouldAcceptNewConnection(
    std::shared_ptr<platform::xpc::Connection> connection) {
    connection->setExportedInterface(sentinelInterface());
    auto impl = std::make_shared<SentinelImpl>(connection->effectiveUserIdentifier());
    connection->setExportedObject(impl);
    // The handler holds the instance: the restart needs what the app told us, after the
    // connection itself has let go of its exported object.
    std::weak_ptr<platform::xpc::Connection> weak = connection;
    connection->setInvalidationHandler([impl, weak] {
        platform::oslog::NSLog("Connection to GUI was invalidated");
        // A message that was not the verified app's ended the connection: whatever the
        // connection was told may be another program's, so nothing is relaunched.
        if (auto c = weak.lock(); c && c->peerChangedSinceCheck()) {
            BMLog::shared().error(
                "Not restarting Brindlemesh: a message did not come from the verified app",
                LogTag::sentinel);
            return;
        }
        impl->restartGUI();
    });
    connection->resume();
    return true;
}
