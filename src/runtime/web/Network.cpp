/*
 * Judges reachability from interface flags, read anew on each call unless an override is set.
 * Nothing is sent, so a local network without internet access still counts.
 */
#include "runtime/web/Network.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace zorvik::web {

namespace {

std::optional<NetworkReachability> reachabilityOverride;

bool AnyInterfaceUp() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool up = false;
    constexpr unsigned wanted = IFF_UP | IFF_RUNNING;
    // Both flags are required: an interface that is enabled but has no carrier, such as an
    // unplugged cable, lacks IFF_RUNNING and does not count.
    for (ifaddrs* entry = interfaces; entry && !up; entry = entry->ifa_next)
        up = (entry->ifa_flags & wanted) == wanted && (entry->ifa_flags & IFF_LOOPBACK) == 0;
    freeifaddrs(interfaces);
    return up;
}

} // namespace

NetworkReachability Network::Reachability() {
    if (reachabilityOverride)
        return *reachabilityOverride;
    return AnyInterfaceUp() ? NetworkReachability::ReachableViaLocalAreaNetwork
                            : NetworkReachability::NotReachable;
}

void Network::SetReachabilityOverride(std::optional<NetworkReachability> reachability) {
    reachabilityOverride = reachability;
}

} // namespace zorvik::web
