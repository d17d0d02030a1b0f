#pragma once

#include <filesystem>

namespace platform::foundation {

// The program's temporary directory (the file manager's), where the share extension keeps its
// copies of shared items and the core its cached images: BM_TMPDIR, else $XDG_RUNTIME_DIR/brindlemesh/tmp/<bundle id>, else
// /tmp/brindlemesh-<uid>/tmp/<bundle id> (platform::posix::privateRuntimeDirectory's rule).
// Worked out only; nothing is created.
std::filesystem::path temporaryDirectory();

// The same folder for a caller about to write there: the per-user runtime folder is made and
// checked first (throws platform::posix::RuntimeDirectoryError when it may not be used); what
// lies below it is the caller's to make.
std::filesystem::path prepareTemporaryDirectory();

}  // namespace platform::foundation
