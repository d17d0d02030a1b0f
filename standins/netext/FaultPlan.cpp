/*
 * Reads fault plans strictly, lays one plan over another and finds the fault for an endpoint. An
 * unknown member or a wrong type throws with the path to it, so a misspelt setting cannot pass as
 * no fault at all. Endpoint names are the exception: they are free keys and are taken as they
 * come.
 */
#include "standins/netext/FaultPlan.h"

#include <nlohmann/json.hpp>

namespace {

// Accepts 0 up to one hour in milliseconds. The type is tested first, because get on a string
// would throw the JSON library's own error instead of a FaultPlanError.
std::chrono::milliseconds readDelay(const nlohmann::json& value, const std::string& where) {
    if (!value.is_number_integer() || value.get<long long>() < 0 ||
        value.get<long long>() > 3'600'000) {
        throw FaultPlanError(where + " must be an integer from 0 to 3600000");
    }
    return std::chrono::milliseconds(value.get<long long>());
}

}  // namespace

FaultPlan FaultPlan::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) throw FaultPlanError("faults must be an object");
    FaultPlan plan;
    for (const auto& [key, value] : json.items()) {
        if (key == "delayMs") {
            plan.delay = readDelay(value, "faults.delayMs");
        } else if (key == "version") {
            if (!value.is_string()) throw FaultPlanError("faults.version must be a string");
            plan.version = value.get<std::string>();
        } else if (key == "answerXPC") {
            if (!value.is_boolean()) throw FaultPlanError("faults.answerXPC must be a boolean");
            plan.answerXPC = value.get<bool>();
        } else if (key == "endpoints") {
            if (!value.is_object()) throw FaultPlanError("faults.endpoints must be an object");
            for (const auto& [endpoint, setting] : value.items()) {
                const std::string where = "faults.endpoints." + endpoint;
                if (!setting.is_object()) throw FaultPlanError(where + " must be an object");
                EndpointFault fault;
                for (const auto& [field, v] : setting.items()) {
                    if (field == "status") {
                        // Any three-digit number passes, so 100 and 999 are accepted while 99 and
                        // 1000 are refused.
                        if (!v.is_number_integer() || v.get<long long>() < 100 ||
                            v.get<long long>() > 999) {
                            throw FaultPlanError(where + ".status must be an HTTP status");
                        }
                        fault.status = v.get<int>();
                    } else if (field == "body") {
                        if (!v.is_string()) throw FaultPlanError(where + ".body must be a string");
                        fault.body = v.get<std::string>();
                    } else if (field == "delayMs") {
                        fault.delay = readDelay(v, where + ".delayMs");
                    } else {
                        throw FaultPlanError(where + ": unknown member " + field);
                    }
                }
                // An empty setting {} still makes an entry, so forEndpoint then returns a fault
                // with nothing set rather than null.
                plan.endpoints[endpoint] = fault;
            }
        } else {
            throw FaultPlanError("faults: unknown member " + key);
        }
    }
    return plan;
}

// Merges field by field: status 500 with a 200 ms delay, overlaid by status 404 alone, gives 404
// with 200 ms. A zero delay counts as not set and cannot cancel an earlier one.
void FaultPlan::merge(const FaultPlan& over) {
    for (const auto& [endpoint, fault] : over.endpoints) {
        // Creates an empty entry when this plan has none for the endpoint.
        EndpointFault& mine = endpoints[endpoint];
        if (fault.status) mine.status = fault.status;
        if (fault.body) mine.body = fault.body;
        if (fault.delay.count() > 0) mine.delay = fault.delay;
    }
    if (over.delay.count() > 0) delay = over.delay;
    if (over.version) version = over.version;
    // True is also the default and cannot be told from "not set", so only false carries over.
    if (!over.answerXPC) answerXPC = false;
}

// Matches the whole key and returns null when there is no fault. The pointer refers to the map's
// own entry and is valid while that entry exists.
const EndpointFault* FaultPlan::forEndpoint(std::string_view endpoint) const {
    auto it = endpoints.find(std::string(endpoint));
    return it == endpoints.end() ? nullptr : &it->second;
}
