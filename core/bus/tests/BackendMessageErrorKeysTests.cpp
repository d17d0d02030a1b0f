#include <gtest/gtest.h>

#include "core/bus/BackendMessageError.h"

namespace {

// This binary has no string table: every text falls back to its key.
TEST(BackendMessageError, KeysWithoutATable) {
    EXPECT_EQ(BackendMessageError::NoConnection().errorDescription(),
              "noConnectionToBackend (backendVerifyConfiguration)");
    EXPECT_EQ(BackendMessageError::Disconnected().errorDescription(),
              "backendDisconnected (backendVerifyConfiguration)");
    EXPECT_EQ(BackendMessageError::BadResponse().errorDescription(),
              "backendBadResponse (backendVerifyConfiguration)");
}

}  // namespace
