#pragma once

#include <stdexcept>
#include <string>

// Why a setting's store could not be had. Its description is the case name; it has no localised
// text of its own.
class DefaultsSettingError : public std::runtime_error {
  public:
    enum class Code { failedToCreateAppGroupDefaults, invalidRequest };

    explicit DefaultsSettingError(Code code) : std::runtime_error(caseName(code)), code_(code) {}

    Code code() const { return code_; }
    static const char* caseName(Code code) {
        return code == Code::failedToCreateAppGroupDefaults ? "failedToCreateAppGroupDefaults"
                                                            : "invalidRequest";
    }

    friend bool operator==(const DefaultsSettingError& a, const DefaultsSettingError& b) {
        return a.code_ == b.code_;
    }

  private:
    Code code_;
};
