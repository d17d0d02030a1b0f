#pragma once

#include <string>

namespace platform::codesign::testing {

// What a signer needs: its key and its chain (leaf first), as PEM.
struct IssuedChain {
    std::string keyPem;
    std::string chainPem;
};

struct LeafOptions {
    std::string ou = "Q8H2K6N4R0";
    std::string commonName = "Test Signer";
    bool intermediateMarker = true;  // 1.2.840.113635.100.6.2.6 on the intermediate
    bool leafMarker = true;          // 1.2.840.113635.100.6.1.13 on the leaf
    bool codeSigningUsage = true;    // otherwise the leaf is for TLS servers only
    bool expired = false;
};

// A throw-away root CA that issues an intermediate and a leaf per chain, made with OpenSSL at
// test time.
class TestAuthority {
  public:
    explicit TestAuthority(const std::string& name);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    const std::string& rootPem() const { return rootPem_; }
    IssuedChain issue(const LeafOptions& options = {}) const;

  private:
    struct Keys;
    std::string name_;
    std::string rootPem_;
    Keys* keys_;
};

}  // namespace platform::codesign::testing
