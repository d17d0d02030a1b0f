/*
 * Polls a launched program every 20 ms until it exits or the deadline passes. On a hang it reads
 * the thread stacks with gdb first and kills the program afterwards, since a dead process has none
 * to show.
 */
#include "tests/integration/share/SheetProcess.h"

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

namespace sheettest {

namespace process = platform::process;
using namespace std::chrono_literals;

::testing::AssertionResult exits(process::Process& program) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!program.hasExited()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::string stacks;
            try {
                // If this throws a ProcessError, the hang is still reported, only without stacks.
                stacks = process::runToCompletion(
                             "/usr/bin/gdb",
                             {"-batch", "-p", std::to_string(program.processIdentifier()), "-ex",
                              "thread apply all bt 12"})
                             .standardOutput;
            } catch (const process::ProcessError&) {
            }
            program.sendSignal(SIGKILL);
            program.waitUntilExit();
            return ::testing::AssertionFailure() << "did not exit within 60 s:\n" << stacks;
        }
        std::this_thread::sleep_for(20ms);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace sheettest
