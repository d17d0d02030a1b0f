/*
 * Codes, identifies and orders health warnings. Coding covers all nine fields through the record
 * helpers, whereas equality and `id` look at the code alone, and ordering looks at the code's
 * prefix and the severity's text. Two warnings can thus be equal with different titles, or unequal
 * with neither sorted before the other.
 */
#include "core/model/health/UnhealthyState.h"

#include "core/model/Coding.h"
#include "core/model/Hasher.h"
#include "core/model/ValueEquality.h"

namespace health {

namespace {

constexpr std::string_view sessionExpiryPrefix = "control-health.session-expiry";

// A prefix test, so the bare prefix counts and so does any longer code that starts with it.
bool isSessionExpiry(const std::string& code) {
    return code.starts_with(sessionExpiryPrefix);
}

}  // namespace

UnhealthyState::UnhealthyState(std::string WarnableCode, health::Severity Severity,
                               std::string Title, std::string Text,
                               std::optional<std::string> BrokenSince,
                               std::optional<std::map<std::string, std::string>> Args,
                               std::optional<std::vector<std::string>> DependsOn,
                               std::optional<bool> ImpactsConnectivity,
                               std::optional<health::PrimaryAction> PrimaryAction)
    : WarnableCode_(std::move(WarnableCode)),
      Severity_(Severity),
      Title_(std::move(Title)),
      Text_(std::move(Text)),
      BrokenSince_(std::move(BrokenSince)),
      Args_(std::move(Args)),
      DependsOn_(std::move(DependsOn)),
      ImpactsConnectivity_(ImpactsConnectivity),
      PrimaryAction_(std::move(PrimaryAction)) {}

// Uses the same field as ==, so equal warnings have equal ids.
std::size_t UnhealthyState::id() const {
    model::Hasher hasher;
    hasher.combineText(WarnableCode_);
    return hasher.finalize();
}

UnhealthyState UnhealthyState::decode(const model::JSONValue& value, model::CodingPath& path) {
    return model::decodeRecord<UnhealthyState>(value, path);
}

model::Json UnhealthyState::encode() const {
    return model::encodeRecord(*this);
}

bool operator==(const UnhealthyState& a, const UnhealthyState& b) {
    return model::textEqual(a.WarnableCode_, b.WarnableCode_);
}

bool operator<(const UnhealthyState& a, const UnhealthyState& b) {
    // Comes first so that two session-expiry warnings, or one against itself, give false both
    // ways, as a strict weak ordering needs.
    if (isSessionExpiry(a.WarnableCode_)) return false;
    // Here `a` is an ordinary warning, so it goes before a session-expiry one whatever their
    // severities.
    if (isSessionExpiry(b.WarnableCode_)) return true;
    // Deliberately the texts, not the severities' own order.
    return rawValue(a.Severity_) < rawValue(b.Severity_);
}

}  // namespace health
