/*
 * Hands a URL either to the program named by an environment variable or to GIO's default handler
 * for its scheme. The variable is read on every call, so it can change while the process runs, and
 * an empty value counts as unset.
 */
#include "platform/ui/workspace/NSWorkspace.h"

#include <cstdlib>

#include <gio/gio.h>

#include "platform/process/Process.h"

namespace platform::ui {

NSWorkspace& NSWorkspace::shared() {
    static NSWorkspace workspace;
    return workspace;
}

bool NSWorkspace::openURL(const platform::foundation::URL& url) {
    const std::string uri = url.absoluteString();
    if (const char* program = std::getenv(programVariable); program && *program) {
        try {
            platform::process::Process process(program, {uri});
            process.launch();
            // The program only notes the link: waiting keeps the order of several links.
            process.waitUntilExit();
            return process.terminationStatus() == 0;
        } catch (const platform::process::ProcessError&) {
            // A program that cannot be launched counts as not opened; there is no falling back to
            // GIO.
            return false;
        }
    }
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return opened;
}

}  // namespace platform::ui
