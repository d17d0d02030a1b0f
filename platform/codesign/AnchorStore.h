#pragma once

#include "platform/codesign/Certificate.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform::codesign {

// The certificates a signature's chain must lead to for "anchor apple generic" to hold: the PEM
// file named by BM_CODESIGN_ANCHORS, /etc/brindlemesh/anchors.pem without it.
class AnchorStore {
  public:
    static constexpr const char* environmentVariable = "BM_CODESIGN_ANCHORS";
    static constexpr const char* defaultPath = "/etc/brindlemesh/anchors.pem";

    struct ChainCheck {
        bool trusted = false;
        // Leaf first, ending at the anchor, when trusted.
        std::vector<Certificate> chain;
        // Why the chain is not trusted.
        std::string error;
    };

    static std::filesystem::path configuredPath();
    // Reads the configured file now. An unreadable or damaged file gives a store without anchors
    // that remembers why, so that every chain is refused with that reason.
    static AnchorStore fromEnvironment();
    static AnchorStore fromFile(const std::filesystem::path& path);
    explicit AnchorStore(std::vector<Certificate> anchors);

    const std::vector<Certificate>& anchors() const { return anchors_; }
    const std::string& loadError() const { return loadError_; }

    // Verifies chain[0] (the signer) up to an anchor, the rest of `chain` serving as untrusted
    // intermediates. Validity periods are checked against the current time.
    ChainCheck verify(const std::vector<Certificate>& chain) const;

  private:
    AnchorStore() = default;

    std::vector<Certificate> anchors_;
    std::string loadError_;
};

}  // namespace platform::codesign
