#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/settings/DefaultsSettingError.h"
#include "core/settings/ManagedStrings.h"
#include "core/settings/SettingType.h"
#include "core/settings/SettingsDefaults.h"

// Options of a string-array setting: an enumeration whose cases can be listed, that is hashable
// and is made from its raw value. O::allCases lists the cases, O::fromRawValue(text) makes one,
// O::rawValue(option) names one, and O::title(option) is the text shown for it.
template <typename O>
concept TypedStringArraySettingOption = requires(std::string_view text, O option) {
    { O::allCases() } -> std::convertible_to<std::vector<typename O::Case>>;
    { O::fromRawValue(text) } -> std::convertible_to<std::optional<typename O::Case>>;
    { O::rawValue(typename O::Case{}) } -> std::convertible_to<std::string_view>;
    { O::title(typename O::Case{}) } -> std::convertible_to<std::string>;
    { std::hash<typename O::Case>{}(typename O::Case{}) } -> std::convertible_to<std::size_t>;
};

// Option-set settings seen without their option type.
template <typename T>
class AnyStringEnumOptionSetSetting : public SettingType<T> {
  public:
    // The raw values of every option, in case order.
    virtual std::vector<std::string> allOptionRawValues() const = 0;
    // The raw values of the current value, in case order.
    virtual std::vector<std::string> selectedRawValues() const = 0;
};

// A set of options stored as strings under the primary key only: a non-empty forced list wins,
// then the store's list; at most maxValueCount strings are considered; strings that name no
// option are dropped.
template <TypedStringArraySettingOption O>
class StringEnumOptionSetSetting final
    : public DescribedSetting<AnyStringEnumOptionSetSetting<std::unordered_set<typename O::Case>>> {
  public:
    using Option = typename O::Case;
    using Options = std::unordered_set<Option>;

    StringEnumOptionSetSetting(std::string defaultsKey, std::string localizedTitle,
                               std::vector<std::string> legacyDefaultsKeys,
                               std::optional<std::size_t> maxValueCount, bool isUsedInRaZuru,
                               bool isLogable, std::set<SettingCategory> category)
        : DescribedSetting<AnyStringEnumOptionSetSetting<Options>>(
              {std::move(defaultsKey), std::move(localizedTitle), std::move(legacyDefaultsKeys),
               isUsedInRaZuru, isLogable, std::move(category)}),
          maxValueCount_(maxValueCount) {}

    Options value() const override {
        std::optional<std::vector<std::string>> stored = managedStringArray(this->defaultsKey());
        if (!stored || stored->empty()) {
            try {
                stored = SettingsDefaults::settingsDefaults(this->isUsedInRaZuru())
                             .stringArray(this->defaultsKey());
            } catch (const DefaultsSettingError&) {
                stored.reset();
            }
        }
        Options options;
        if (!stored) return options;
        std::size_t count = stored->size();
        if (maxValueCount_ && *maxValueCount_ < count) count = *maxValueCount_;
        for (std::size_t i = 0; i < count; ++i)
            if (auto option = O::fromRawValue((*stored)[i])) options.insert(*option);
        return options;
    }

    std::vector<std::string> allOptionRawValues() const override {
        std::vector<std::string> raw;
        for (const Option& option : O::allCases())
            raw.emplace_back(O::rawValue(option));
        return raw;
    }
    std::vector<std::string> selectedRawValues() const override {
        const Options selected = value();
        std::vector<std::string> raw;
        for (const Option& option : O::allCases())
            if (selected.contains(option)) raw.emplace_back(O::rawValue(option));
        return raw;
    }

    const std::optional<std::size_t>& maxValueCount() const { return maxValueCount_; }

  private:
    std::optional<std::size_t> maxValueCount_;
};
