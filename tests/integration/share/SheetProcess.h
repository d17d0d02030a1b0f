#pragma once

#include <gtest/gtest.h>

#include "platform/process/Process.h"

namespace sheettest {

// Waits for the program to end, at most 60 s; a program that hangs is stopped, and the test
// fails with where its threads were.
::testing::AssertionResult exits(platform::process::Process& program);

}  // namespace sheettest
