#pragma once

namespace platform::networkextension {

// The VPN configuration a backend manager holds; these programs never load, save or start one,
// so it has no members yet.
class NETunnelProviderManager {};

}  // namespace platform::networkextension
