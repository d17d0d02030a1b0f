#pragma once

#include <string_view>

namespace BMDesign {

// Ends the process as a failed precondition does: "Fatal error: <message>" on standard error,
// then abort(). For states the package cannot go on from (its resources missing).
[[noreturn]] void fatalError(std::string_view message);

}  // namespace BMDesign
