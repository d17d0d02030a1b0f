/*
 * Writes a set-up state as text: the case name, followed for the two failures by the error in
 * parentheses.
 */
#include "share/targets/SkiffSetupState.h"

#include "backendlink/ErrorDescription.h"

std::string_view caseName(SkiffSetupState::Case stateCase) {
    switch (stateCase) {
        case SkiffSetupState::Case::targetLoadingFailed:
            return "targetLoadingFailed";
        case SkiffSetupState::Case::fileLoadingFailed:
            return "fileLoadingFailed";
        case SkiffSetupState::Case::inprogress:
            return "inprogress";
        case SkiffSetupState::Case::complete:
            return "complete";
    }
    return "unknown";
}

std::string SkiffSetupState::description() const {
    std::string out(caseName(case_));
    // A failed state can hold a null error, which then reads "fileLoadingFailed(nil)".
    if (failed()) out += "(" + (error_ ? describeError(error_) : std::string("nil")) + ")";
    return out;
}
