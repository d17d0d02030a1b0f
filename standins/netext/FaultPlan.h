#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// The answer of one endpoint forced for tests and demos.
struct EndpointFault {
    // Without a status the fault answers 200; without a body, a failure status gets an error
    // body and a success status the endpoint's normal reply.
    std::optional<int> status;
    std::optional<std::string> body;
    std::chrono::milliseconds delay{0};
};

class FaultPlanError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Faults the stand-in injects: per endpoint, for every request, in the version it announces and
// on its XPC side.
struct FaultPlan {
    // Keyed by endpoint: "profiles/current", "file-targets", "file-put", or any other path;
    // "file-put/<file name>" faults the uploads of that (decoded) file name only.
    std::map<std::string, EndpointFault> endpoints;
    // Before every LocalAPI answer.
    std::chrono::milliseconds delay{0};
    // Announced in "Brindlemesh-Version" instead of the stand-in's own version.
    std::optional<std::string> version;
    // False: XPC calls are received and never answered.
    bool answerXPC = true;

    // {"delayMs": n, "version": "…", "answerXPC": false,
    //  "endpoints": {"file-targets": {"status": 500, "body": "…", "delayMs": n}}}; every member
    // optional. Throws FaultPlanError naming the member at fault.
    static FaultPlan fromJSON(const nlohmann::json& json);

    // What `over` sets wins (command-line flags over the file).
    void merge(const FaultPlan& over);

    const EndpointFault* forEndpoint(std::string_view endpoint) const;
};
