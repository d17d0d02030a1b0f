/*
 * Turns bm-netext's arguments into a NetextOptions. One pass from left to right matches each
 * argument against the known flags, pulls in a following value where the flag needs one, and takes
 * what is left as the crewnet file. The switches that simulate failures all write into the same
 * fault plan, so the order of the arguments matters where they touch the same endpoint. Bad input
 * ends the parse with a UsageError.
 */
#include "standins/netext/NetextOptions.h"

#include <charconv>

#include "platform/foundation/version/BuildVersion.h"
#include "standins/netext/InboxPath.h"

namespace {

// Accepts a whole decimal number within low and high, both included. The end check rejects
// trailing text such as "12ms"; from_chars itself refuses empty text, leading spaces, a plus sign
// and values too large for int. The flag is passed in only for the error text.
int number(const std::string& text, const std::string& flag, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(flag + " wants a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

}  // namespace

// The flags are spelled out here and again in parse(), so a new one has to be added in both
// places.
const char* NetextOptions::usage() {
    return "usage: bm-netext [options] [crewnet.json]\n"
           "  --inbox DIR                where uploads land, one folder per device\n"
           "  --service NAME             the XPC service to serve\n"
           "  --version TEXT             the version the LocalAPI announces\n"
           "  --delay-ms N               wait before every LocalAPI answer\n"
           "  --fault ENDPOINT=STATUS[:BODY]  fixed answer of an endpoint (file-put/NAME:\n"
           "                             the uploads of one file name)\n"
           "  --fault-delay ENDPOINT=N   extra wait before an endpoint's answer\n"
           "  --not-connected            reads answer \"not connected\"\n"
           "  --sharing-disabled         file targets answer that sharing is disabled\n"
           "  --no-xpc-reply             take XPC calls and never answer them\n"
           "  --exit-with-parent         end when the starting process ends\n"
           "  --print-demo               print the built-in crewnet as a file to start from\n"
           "environment:\n"
           "  BM_XPC_USER_DIR            folder of the XPC service's socket, the same for its\n"
           "                             clients (default $XDG_RUNTIME_DIR/brindlemesh/xpc, else\n"
           "                             /tmp/brindlemesh-<uid>/xpc)\n"
           "  BM_NETEXT_INBOX            the inbox when there is no --inbox\n"
           "On start it prints its LocalAPI port, its socket and its inbox.\n";
}

NetextOptions NetextOptions::parse(const std::vector<std::string>& arguments) {
    NetextOptions options;
    // Built from the same tree as the client, so by default the versions agree.
    options.version = std::string(platform::foundation::buildVersion());
    std::optional<std::filesystem::path> inbox;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Fetches the current flag's value and moves i onto it, so the loop does not read it again
        // as an argument. It may be called once per flag. The next argument is taken as it is,
        // even if it starts with a dash: "--inbox --help" names a folder "--help".
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw UsageError(arg + " wants a value");
            return arguments[++i];
        };
        if (arg == "-h" || arg == "--help") {
            // Parsing goes on after this, so a later bad argument still throws.
            options.help = true;
        } else if (arg == "--exit-with-parent") {
            options.exitWithParent = true;
        } else if (arg == "--print-demo") {
            options.printDemo = true;
        } else if (arg == "--inbox") {
            inbox = value();
        } else if (arg == "--service") {
            options.serviceName = value();
            if (options.serviceName.empty()) throw UsageError("--service wants a name");
        } else if (arg == "--version") {
            options.version = value();
        } else if (arg == "--delay-ms") {
            // At most one hour, in milliseconds.
            options.faults.delay = std::chrono::milliseconds(number(value(), arg, 0, 3'600'000));
        } else if (arg == "--fault" || arg == "--fault-delay") {
            const std::string& setting = value();
            // Splits at the first equals sign, so a body may contain more of them but an endpoint
            // name cannot. An empty endpoint name is refused.
            const auto eq = setting.find('=');
            if (eq == std::string::npos || eq == 0) {
                throw UsageError(arg + " wants ENDPOINT=…, not \"" + setting + "\"");
            }
            // Refers to the endpoint's one entry, created on first use, so "--fault
            // file-targets=503" and "--fault-delay file-targets=200" add up in either order.
            EndpointFault& fault = options.faults.endpoints[setting.substr(0, eq)];
            std::string rest = setting.substr(eq + 1);
            if (arg == "--fault-delay") {
                fault.delay = std::chrono::milliseconds(number(rest, arg, 0, 3'600'000));
            } else {
                const auto colon = rest.find(':');
                // With "503:busy: wait" the colon is at 3, the status is 503 and the body is
                // "busy: wait". Without a colon, substr takes the whole rest as the status and the
                // body is left untouched.
                fault.status = number(rest.substr(0, colon), arg, 100, 999);
                if (colon != std::string::npos) fault.body = rest.substr(colon + 1);
            }
        } else if (arg == "--not-connected") {
            for (const char* endpoint : {"profiles/current", "file-targets"}) {
                // Replaces the whole entry, so an earlier --fault or --fault-delay for these
                // endpoints is lost, while a later one changes this entry. The same goes for
                // --sharing-disabled, which shares "file-targets" with this switch.
                options.faults.endpoints[endpoint] = {200, "not connected", {}};
            }
        } else if (arg == "--sharing-disabled") {
            options.faults.endpoints["file-targets"] = {
                200, "file sharing not enabled by Brindlemesh admin", {}};
        } else if (arg == "--no-xpc-reply") {
            // Tested after every known flag, so only unrecognised ones get here. A lone "-" counts
            // as an option too, not as a file.
            options.faults.answerXPC = false;
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else if (options.crewnetFile) {
            throw UsageError("only one crewnet file, not also " + arg);
        } else {
            options.crewnetFile = arg;
        }
    }
    // The default is worked out only when no --inbox was given; of several, the last one counts.
    options.inboxRoot = inbox ? *inbox : defaultInboxRoot();
    return options;
}
