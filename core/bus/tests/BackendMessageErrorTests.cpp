/*
 * Checks each error kind's description against its English wording, which needs a string table
 * holding these entries, since a missing entry would show its key instead.
 */
#include <gtest/gtest.h>

#include "core/bus/BackendMessageError.h"

namespace {

TEST(BackendMessageError, EnglishDescriptions) {
    // The hint shared by the three localised descriptions, put in where their formats have %@.
    const std::string verify = "Check that the Brindlemesh VPN configuration is installed and enabled.";
    EXPECT_EQ(BackendMessageError::NoConnection().errorDescription(),
              "Brindlemesh cannot reach its network extension. " + verify);
    EXPECT_EQ(BackendMessageError::Disconnected().errorDescription(),
              "The connection to the Brindlemesh network extension was lost. " + verify);
    EXPECT_EQ(BackendMessageError::BadResponse().errorDescription(),
              "The Brindlemesh network extension sent an answer that could not be read. " + verify);
    // The backend's message goes out unchanged, format characters included.
    EXPECT_EQ(BackendMessageError::ErrorFromBackend("disk full %@ 100%").errorDescription(),
              "disk full %@ 100%");
    // Present but empty.
    EXPECT_EQ(BackendMessageError::UpdatePending().errorDescription(), std::string());
    // An ErrorFromBackend with an empty message would give the same text, so the kind is checked
    // too.
    EXPECT_EQ(BackendMessageError::UpdatePending().kind(), BackendMessageError::Kind::UpdatePending);
}

}  // namespace
