#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "standins/netext/Crewnet.h"
#include "standins/netext/FaultPlan.h"

// One answer of the LocalAPI.
struct LocalAPIReply {
    unsigned status = 200;
    std::string body;
    // Empty: no Content-Type header.
    std::string contentType = "application/json";
    // 401 answers ask for basic authentication.
    bool challenge = false;
};

// A PUT file-put/<StableID>/<file name> that may write: the body goes to `destination`, unless
// `fault` is set, whose answer then follows the (discarded) body.
struct LocalAPIUpload {
    std::string stableID;
    std::string fileName;
    std::filesystem::path destination;
    std::optional<LocalAPIReply> fault;
};

// GET watch-nwk-bus: a stream of notification lines that goes on after the answer's header.
struct LocalAPIStream {
    NwkBusScript script;
};

struct LocalAPIRoute {
    std::variant<LocalAPIReply, LocalAPIUpload, LocalAPIStream> action;
    // Before the answer is sent.
    std::chrono::milliseconds delay{0};
};

// What the stand-in's LocalAPI answers, apart from the HTTP transport: authentication, the
// endpoints, the per-device inbox and the injected faults.
class LocalAPIRoutes {
  public:
    enum class UploadOutcome { stored, alreadyThere };

    LocalAPIRoutes(Crewnet crewnet, FaultPlan faults, std::filesystem::path inboxRoot,
                   std::string token, std::string version);

    // `target` is the request target as sent (percent-encoded); `authorization` and
    // `capability` the header values, when present.
    LocalAPIRoute route(std::string_view method, std::string_view target,
                        std::optional<std::string_view> authorization,
                        std::optional<std::string_view> capability) const;

    LocalAPIReply uploadFinished(const LocalAPIUpload& upload, UploadOutcome outcome) const;
    LocalAPIReply uploadFailed(const LocalAPIUpload& upload, const std::string& why) const;

    // "Brindlemesh-Version" of success answers.
    const std::string& version() const { return version_; }
    const std::filesystem::path& inboxRoot() const { return inboxRoot_; }

    // {"Error": text}
    static LocalAPIReply error(unsigned status, const std::string& text);

  private:
    LocalAPIRoute withFault(std::string_view endpoint, LocalAPIReply normal) const;

    Crewnet crewnet_;
    FaultPlan faults_;
    std::filesystem::path inboxRoot_;
    std::string token_;
    std::string version_;
};
