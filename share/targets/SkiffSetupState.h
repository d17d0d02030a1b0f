#pragma once

#include <exception>
#include <string>
#include <string_view>

// How far the share manager's set-up got, which decides what the sheet shows: still working,
// done, or failed loading the targets or the files (with the error that stopped it).
class SkiffSetupState {
  public:
    enum class Case { targetLoadingFailed, fileLoadingFailed, inprogress, complete };

    static SkiffSetupState targetLoadingFailed(std::exception_ptr error) {
        return SkiffSetupState(Case::targetLoadingFailed, std::move(error));
    }
    static SkiffSetupState fileLoadingFailed(std::exception_ptr error) {
        return SkiffSetupState(Case::fileLoadingFailed, std::move(error));
    }
    static SkiffSetupState inprogress() { return SkiffSetupState(Case::inprogress, nullptr); }
    static SkiffSetupState complete() { return SkiffSetupState(Case::complete, nullptr); }

    Case stateCase() const { return case_; }
    // The failure of the two failed cases; null for the others.
    const std::exception_ptr& error() const { return error_; }
    bool failed() const {
        return case_ == Case::targetLoadingFailed || case_ == Case::fileLoadingFailed;
    }

    // "inprogress", "complete", "targetLoadingFailed(<error>)", with the error as the client's
    // log lines describe it.
    std::string description() const;

    // The same case with the same error object.
    friend bool operator==(const SkiffSetupState&, const SkiffSetupState&) = default;

  private:
    SkiffSetupState(Case stateCase, std::exception_ptr error)
        : case_(stateCase), error_(std::move(error)) {}

    Case case_;
    std::exception_ptr error_;
};

std::string_view caseName(SkiffSetupState::Case stateCase);
