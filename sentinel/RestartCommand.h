#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Runs a program with these arguments (separate strings, no shell) and reports whether it exited
// with status 0. Nothing waits for it on a thread: its exit is watched through a process
// descriptor on the shared pool. A program still running after `timeout` is killed and counts as
// failed. `done` runs once, on a pool thread.
void runAndAwait(const std::filesystem::path& program, std::vector<std::string> arguments,
                 std::chrono::milliseconds timeout, std::function<void(bool succeeded)> done);
