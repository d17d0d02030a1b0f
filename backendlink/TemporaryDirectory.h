#pragma once

#include <filesystem>

// The program's temporary directory, where the share extension keeps its copies of shared
// items: BM_TMPDIR, else $XDG_RUNTIME_DIR/brindlemesh/tmp/<bundle id>, else
// /tmp/brindlemesh-<uid>/tmp/<bundle id>. Worked out only; nothing is created.
std::filesystem::path temporaryDirectory();
