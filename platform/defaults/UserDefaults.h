#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/plist/PropertyList.h"

namespace platform::defaults {

// A defaults domain: the running bundle's standard defaults or a named suite.
//
// Values live in one property-list file per domain (DomainFile), read afresh on every call so
// that processes sharing a domain see each other's writes. A lookup answers, in order: the
// administrator's forced value (the domain's file in the managed-preferences folder), the
// domain's own value, then a value registered with registerDefaults(). Copies share the domain
// and the registered values.
class UserDefaults {
  public:
    // The running bundle's defaults: domain = its bundle identifier, or the process name for a
    // program without one.
    static UserDefaults& standard();

    // A suite. No name gives the standard defaults. The refused names give nullopt: the global
    // domain "NSGlobalDomain", the empty name and names that cannot be a file name ("/", NUL,
    // "." and ".."). The running bundle's own identifier logs the platform's warning and gives
    // the standard defaults, which is what such a "suite" amounts to.
    static std::optional<UserDefaults> withSuiteName(std::optional<std::string_view> suiteName);

    const std::string& domain() const;
    // The domain's file (which need not exist yet).
    std::filesystem::path path() const;

    // The value for key (forced, stored or registered), or nullopt.
    std::optional<foundation::PlistValue> object(std::string_view key) const;
    // The platform's Boolean reading of the value; false when absent.
    bool boolean(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    double real(std::string_view key) const;
    // A string, or a number written as text; nullopt for anything else.
    std::optional<std::string> string(std::string_view key) const;
    // nullopt when absent, not an array, or when any element is not a string.
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
    std::optional<foundation::PlistArray> array(std::string_view key) const;
    std::optional<foundation::PlistDictionary> dictionary(std::string_view key) const;
    std::optional<foundation::PlistData> data(std::string_view key) const;
    std::optional<foundation::PlistDate> date(std::string_view key) const;

    // Everything the domain answers: registered values, overlaid by stored ones, overlaid by
    // forced ones.
    foundation::PlistDictionary dictionaryRepresentation() const;

    void set(std::string_view key, foundation::PlistValue value);
    void removeObject(std::string_view key);

    // Atomic read-modify-write of one key across processes: change gets the stored value (not
    // a forced or registered one; nullopt when absent) and answers the new value, or nullopt to
    // remove the key. It runs under the domain's lock, so no other writer comes between the
    // read and the write; it may run on stored data of any kind and must not throw.
    void update(std::string_view key, const std::function<std::optional<foundation::PlistValue>(
                                          const foundation::PlistValue* stored)>& change);

    // Whether the administrator forces the key's value.
    bool objectIsForced(std::string_view key) const;

    // Values answered when neither the administrator nor the domain has the key; kept in
    // memory only, for this object and its copies.
    void registerDefaults(const foundation::PlistDictionary& defaults);

    // The Boolean reading of a stored object: Booleans as they are, numbers true when non-zero,
    // strings by their text ("true"/"YES"/"1"… true, "false"/"NO" false), other kinds false.
    static bool booleanReading(const foundation::PlistValue& value);

  private:
    struct State;
    explicit UserDefaults(std::string domain);

    foundation::PlistDictionary stored() const;
    foundation::PlistDictionary forced() const;
    foundation::PlistDictionary registered() const;

    std::shared_ptr<State> state_;
};

}  // namespace platform::defaults
