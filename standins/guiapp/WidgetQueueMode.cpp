/*
 * Polls the app group's request queue and plays each batch against a truth held in memory, which
 * is read from the state file once at start and written back after each batch. A batch runs in a
 * fixed order: apply the requests, save the state file, take them off the queue, write the
 * transcript, rewrite the status file, ask for a reload. A state, transcript or status write that
 * reports failure gives a line on stderr and the loop goes on. The signal handler only raises a
 * flag that the loop tests between passes.
 */
#include "standins/guiapp/WidgetQueueMode.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "core/model/JSONParser.h"
#include "platform/defaults/DefaultsLocations.h"
#include "platform/defaults/GroupContainer.h"
#include "platform/posix/FileContents.h"
#include "platform/widgetkit/WidgetCenter.h"
#include "standins/guiapp/WidgetChannel.h"

namespace fs = std::filesystem;

namespace {

// The one piece of state the handler shares with the loop. It is atomic because the signal may
// arrive at any instruction of the loop.
std::atomic<bool> stopRequested{false};

// A batch in progress is finished and the sleep after it runs out before the flag is seen, so
// stopping can take up to one poll interval longer.
void onStopSignal(int) {
    stopRequested = true;
}

WidgetChannel::Truth readTruth(const fs::path& path) {
    WidgetChannel::Truth truth{
        false, false, false, "standin-exit-node", "standin-exit", "standin.crewnet"};
    const auto bytes = platform::posix::readFile(path, 1 << 20);
    // No file yet is normal on a first run, so the defaults stand without a message.
    if (bytes.missing()) return truth;
    if (!bytes) {
        std::fprintf(stderr, "widget queue: ignoring tunnel state: %s\n", bytes.message().c_str());
        return truth;
    }
    nlohmann::json state;
    // A parse error leaves the state null, so the object check below reports it just like valid
    // JSON of another kind, such as a list.
    try {
        state = nlohmann::json(model::JSONParser::parse(*bytes));
    } catch (const model::DecodingError&) {
    }
    if (!state.is_object()) {
        std::fprintf(stderr, "widget queue: ignoring unreadable tunnel state %s\n", path.c_str());
        return truth;
    }
    // Absent members fall back one by one: a file with only {"connected": true} still gets the
    // default exit node and crewnet name.
    truth.connected = state.value("connected", false);
    truth.usingExitNode = state.value("usingExitNode", false);
    truth.runningAsExitNode = state.value("runningAsExitNode", false);
    truth.exitNodeID = state.value("exitNodeID", truth.exitNodeID);
    truth.exitNodeLabel = state.value("exitNodeLabel", truth.exitNodeLabel);
    truth.crewnetName = state.value("crewnetName", truth.crewnetName);
    return truth;
}

// A failed write is reported and not passed on. The truth in memory stays right, and the next
// batch writes all of it again.
void saveTruth(const fs::path& path, const WidgetChannel::Truth& truth) {
    const nlohmann::ordered_json state{{"connected", truth.connected},
                                       {"usingExitNode", truth.usingExitNode},
                                       {"runningAsExitNode", truth.runningAsExitNode},
                                       {"exitNodeID", truth.exitNodeID},
                                       {"exitNodeLabel", truth.exitNodeLabel},
                                       {"crewnetName", truth.crewnetName}};
    try {
        platform::posix::writeFileAtomically(path, state.dump() + '\n');
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "widget queue: %s\n", error.what());
    }
}

// Each request sets one flag and leaves the other two alone, so for the same flag the last request
// wins: setConnected(true) then setConnected(false) ends disconnected.
void apply(const WidgetChannel::Request& request, WidgetChannel::Truth& truth) {
    if (request.name == "setConnected")
        truth.connected = request.flag;
    else if (request.name == "setUsingExitNode")
        truth.usingExitNode = request.flag;
    else if (request.name == "setRunningAsExitNode")
        truth.runningAsExitNode = request.flag;
}

int usage() {
    std::fprintf(stderr,
                 "usage: Brindlemesh --widget-queue [--tunnel-state PATH] [--transcript PATH] "
                 "[--poll-ms N] [--once]\n");
    return 2;
}

}  // namespace

// Expects the arguments after "--widget-queue". Returns 0 after a normal stop, 1 when the setup
// fails and 2 for wrong usage.
int runWidgetQueueMode(const std::vector<std::string>& arguments) {
    fs::path tunnelState =
        platform::defaults::DefaultsLocations::preferencesDirectory().parent_path() /
        "StandInTunnel.json";
    std::optional<fs::path> transcriptPath;
    int pollMs = 20;
    bool once = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // An option that comes last has no value and falls through to the usage message. Otherwise
        // the next argument is taken whatever it looks like.
        const bool hasValue = i + 1 < arguments.size();
        if (arg == "--tunnel-state" && hasValue)
            tunnelState = arguments[++i];
        else if (arg == "--transcript" && hasValue)
            transcriptPath = arguments[++i];
        else if (arg == "--poll-ms" && hasValue) {
            try {
                pollMs = std::stoi(arguments[++i]);
            } catch (const std::exception&) {
                return usage();
            }
            // At least 1 ms, so that the loop sleeps between passes instead of spinning; at most a
            // minute.
            if (pollMs < 1 || pollMs > 60000) return usage();
        } else if (arg == "--once")
            once = true;
        else
            return usage();
    }

    const auto container =
        platform::defaults::GroupContainer::containerURL(WidgetChannel::appGroup);
    if (!container) {
        std::fprintf(stderr, "widget queue: not entitled to the app group %s\n",
                     WidgetChannel::appGroup);
        return 1;
    }
    auto defaults = platform::defaults::UserDefaults::withSuiteName(WidgetChannel::appGroup);
    if (!defaults) return 1;
    WidgetChannel channel(*defaults, *container);

    // Installed before the ready line is printed, so whoever waits for that line can send SIGTERM
    // and have the loop end in order.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    int transcript = -1;
    if (transcriptPath) {
        transcript =
            ::open(transcriptPath->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (transcript < 0) {
            std::fprintf(stderr, "widget queue: cannot open %s\n", transcriptPath->c_str());
            return 1;
        }
    }

    WidgetChannel::Truth truth = readTruth(tunnelState);
    channel.writeTruth(truth);
    std::printf("widget queue: ready\n");
    // Output to a pipe is buffered, and without the flush a waiting parent would not see the line.
    std::fflush(stdout);

    // Limits the message to one per spell; at the default 20 ms it could otherwise come about 50
    // times a second. The next batch that can be read rearms it.
    bool reportedUndecodable = false;
    while (!stopRequested) {
        const auto pending = channel.pendingRequests();
        if (!pending) {
            // The widget replaces an undecodable queue with its next request.
            if (!reportedUndecodable)
                std::fprintf(stderr, "widget queue: the queue holds no list of requests\n");
            reportedUndecodable = true;
        } else if (!pending->empty()) {
            reportedUndecodable = false;
            std::string lines;
            for (const auto& request : *pending) {
                apply(request, truth);
                lines += request.text() + "\n";
            }
            // Saved before the requests leave the queue. If the process dies in between, they are
            // carried out again, which does no harm because each sets a flag to a fixed value
            // rather than toggling it.
            saveTruth(tunnelState, truth);
            channel.removeHandled(*pending);
            if (transcript >= 0 && ::write(transcript, lines.data(), lines.size()) < 0)
                std::fprintf(stderr, "widget queue: cannot write the transcript\n");
            // The status file comes before the reload, so that a widget woken by the reload finds
            // the new state.
            if (!channel.writeTruth(truth))
                std::fprintf(stderr, "widget queue: cannot write the status file\n");
            platform::widgetkit::WidgetCenter::shared().reloadTimelines(WidgetChannel::widgetKind);
        }
        // Tested before the sleep, so a single pass ends without waiting out the interval.
        if (once) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    if (transcript >= 0) ::close(transcript);
    return 0;
}
