/*
 * Turns a request's method, target and two header values into a decision for the transport: a
 * finished reply, an upload with its destination, or a notification stream, each with a delay.
 * route() checks the credentials, decodes the target, matches the endpoint and lets withFault()
 * apply injected faults. An upload is only planned here: the caller stores the body, then asks
 * uploadFinished() or uploadFailed() for the reply.
 */
#include "standins/netext/LocalAPIRoutes.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <vector>

#include "standins/netext/InboxPath.h"
#include "standins/netext/LocalAPIToken.h"

namespace {

constexpr std::string_view kPrefix = "/localapi/v0/";

// The decoded segments after the prefix, or nothing for a target outside the LocalAPI.
std::optional<std::vector<std::string>> endpointSegments(std::string_view target) {
    // Only the path is used, so a query is dropped: "/localapi/v0/file-targets?x=1" yields the one
    // segment "file-targets".
    auto parsed = boost::urls::parse_origin_form(target);
    if (!parsed) return std::nullopt;
    std::string_view path = parsed->encoded_path();
    if (path.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    std::vector<std::string> segments;
    std::string_view rest = path.substr(kPrefix.size());
    // Split the encoded form ourselves: a "%2F" must stay inside its segment, where the name
    // check refuses it.
    while (true) {
        auto slash = rest.find('/');
        // With no further slash, npos makes this the whole rest. A slash at the end adds an empty
        // segment: "file-put/n1/" gives three, the last of them empty.
        std::string_view piece = rest.substr(0, slash);
        auto decoded = boost::urls::make_pct_string_view(piece);
        if (!decoded) return std::nullopt;
        segments.push_back(decoded->decode());
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return segments;
}

std::string joined(const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& s : segments)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

}  // namespace

LocalAPIRoutes::LocalAPIRoutes(Crewnet crewnet, FaultPlan faults, std::filesystem::path inboxRoot,
                               std::string token, std::string version)
    : crewnet_(std::move(crewnet)),
      faults_(std::move(faults)),
      inboxRoot_(std::move(inboxRoot)),
      token_(std::move(token)),
      version_(std::move(version)) {
    // Replaced once, here, so that version() reports the injected version from the start.
    if (faults_.version) version_ = *faults_.version;
}

LocalAPIReply LocalAPIRoutes::error(unsigned status, const std::string& text) {
    return LocalAPIReply{status, nlohmann::json{{"Error", text}}.dump(), "application/json"};
}

// Applies the fault planned for `endpoint`, if there is one, to `normal`. Delays add up: a general
// 100 ms and a fault's 50 ms hold the answer for 150 ms. The status is replaced first because the
// body depends on it: a fault that turns 200 into 503 without a body of its own also swaps the
// normal JSON for an error text.
LocalAPIRoute LocalAPIRoutes::withFault(std::string_view endpoint, LocalAPIReply normal) const {
    LocalAPIRoute route{std::move(normal), faults_.delay};
    if (const EndpointFault* fault = faults_.forEndpoint(endpoint)) {
        route.delay += fault->delay;
        auto& reply = std::get<LocalAPIReply>(route.action);
        if (fault->status) reply.status = static_cast<unsigned>(*fault->status);
        if (fault->body) {
            reply.body = *fault->body;
            reply.contentType = "text/plain; charset=utf-8";
        } else if (reply.status > 299) {
            reply = error(reply.status, "injected failure");
        }
    }
    return route;
}

LocalAPIRoute LocalAPIRoutes::route(std::string_view method, std::string_view target,
                                    std::optional<std::string_view> authorization,
                                    std::optional<std::string_view> capability) const {
    // Checked before the target is parsed, so a caller without the token gets the same 401
    // whatever it asked for. This refusal and the next carry only the general delay; endpoint
    // faults do not reach them.
    if (!authorization || !authorizationMatches(*authorization, token_)) {
        LocalAPIReply reply = error(401, "unauthorized");
        reply.challenge = true;
        return {reply, faults_.delay};
    }
    if (!capability || capability->empty()) {
        return {error(400, "missing Brindlemesh-Cap header"), faults_.delay};
    }
    auto segments = endpointSegments(target);
    if (!segments) return withFault("", error(404, "not found"));

    const std::string endpoint = joined(*segments);
    if (endpoint == "profiles/current" || endpoint == "file-targets") {
        if (method != "GET") return withFault(endpoint, error(405, "want GET"));
        const nlohmann::json& doc =
            endpoint == "file-targets" ? crewnet_.fileTargets() : crewnet_.currentProfile();
        return withFault(endpoint, LocalAPIReply{200, doc.dump(), "application/json"});
    }
    if (endpoint == "watch-nwk-bus") {
        if (method != "GET") return withFault(endpoint, error(405, "want GET"));
        // A fault with a status answers instead of the stream; one with only a delay holds the
        // stream back.
        LocalAPIRoute faulted = withFault(endpoint, LocalAPIReply{});
        if (const EndpointFault* fault = faults_.forEndpoint(endpoint); fault && fault->status) {
            return faulted;
        }
        return {LocalAPIStream{crewnet_.nwkBus()}, faulted.delay};
    }
    if (!segments->empty() && (*segments)[0] == "file-put") {
        if (method != "PUT") return withFault("file-put", error(405, "want PUT"));
        // "file-put/n1/a/b" has four segments and stops here; "file-put/n1/a%2Fb" has three and is
        // refused below, since its decoded name holds a slash.
        if (segments->size() != 3) {
            return withFault("file-put", error(400, "want file-put/<StableID>/<file name>"));
        }
        const std::string& stableID = (*segments)[1];
        const std::string& fileName = (*segments)[2];
        auto destination = inboxFilePath(inboxRoot_, stableID, fileName);
        if (!destination) {
            return withFault("file-put", error(400, "bad file name or device"));
        }
        if (!crewnet_.hasDevice(stableID)) {
            return withFault("file-put", error(404, "unknown device " + stableID));
        }
        LocalAPIRoute route{LocalAPIUpload{stableID, fileName, *destination, std::nullopt},
                            faults_.delay};
        // A fault for one file name ("file-put/<file name>") wins over one for every upload.
        const std::string perFile = "file-put/" + fileName;
        const std::string faultKey = faults_.forEndpoint(perFile) ? perFile : "file-put";
        if (faults_.forEndpoint(faultKey)) {
            // The fault answers after the body has been read, and nothing is written.
            LocalAPIRoute faulted = withFault(faultKey, LocalAPIReply{200, "", ""});
            // Assigned, not added: withFault() has already counted the general delay in.
            route.delay = faulted.delay;
            std::get<LocalAPIUpload>(route.action).fault = std::get<LocalAPIReply>(faulted.action);
        }
        return route;
    }
    return withFault(endpoint, error(404, "no such endpoint: " + endpoint));
}

// A stored file is answered with an empty body and no Content-Type; an upload that found its name
// taken gets a 409.
LocalAPIReply LocalAPIRoutes::uploadFinished(const LocalAPIUpload& upload,
                                             UploadOutcome outcome) const {
    if (outcome == UploadOutcome::alreadyThere) {
        return error(409, "file exists: " + upload.fileName);
    }
    return LocalAPIReply{200, "", ""};
}

LocalAPIReply LocalAPIRoutes::uploadFailed(const LocalAPIUpload& upload,
                                           const std::string& why) const {
    return error(500, "cannot store " + upload.fileName + ": " + why);
}
