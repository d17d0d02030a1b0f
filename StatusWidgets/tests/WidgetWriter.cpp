// Plays a widget process pressing buttons: COUNT requests of one kind with flags drawn from
// SEED, each written the way the intents write them (the connect toggle rewrites the status file
// and then queues; the exit-node ones queue and then stamp the file). Prints the flags it sent.
//   widget_store_writer KIND COUNT SEED      KIND: 0 connect, 1 exit node, 2 running as exit node
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "StatusWidgets/WidgetSharedStore.h"
#include "StatusWidgets/WidgetStatusDataManager.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s KIND COUNT SEED\n", argv[0]);
        return 2;
    }
    const int kind = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    if (!WidgetSharedStore::containerURL()) {
        std::fprintf(stderr, "no group container\n");
        return 3;
    }
    for (int i = 0; i < count; ++i) {
        const bool flag = random() & 1u;
        switch (kind) {
            case 0:
                WidgetStatusDataManager::setConnected(flag, false);
                WidgetSharedStore::enqueue(EphemeralRequest::setConnected(flag));
                break;
            case 1:
                WidgetSharedStore::enqueue(EphemeralRequest::setUsingExitNode(flag));
                WidgetStatusDataManager::markExitNodePending(false);
                break;
            default:
                WidgetSharedStore::enqueue(EphemeralRequest::setRunningAsExitNode(flag));
                WidgetStatusDataManager::markExitNodePending(false);
                break;
        }
    }
    return 0;
}
