#pragma once

#include <optional>

namespace zorvik::web {

// What the device reports about its network.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// The device's network, read from the machine's interfaces: a non-loopback interface that is up and running
// counts as a local network. Main thread only.
class Network {
public:
    [[nodiscard]] static NetworkReachability Reachability();
    // Replaces what the interfaces say until cleared with nullopt; for tests and for a front end that knows
    // better.
    static void SetReachabilityOverride(std::optional<NetworkReachability> reachability);
};

} // namespace zorvik::web
