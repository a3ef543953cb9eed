#pragma once

#include <cstdint>

namespace assets {

// The asset package manager as a whole: brought up once at start, shut down when the app quits.
class AssetSystem {
public:
    static void Initialize();
    [[nodiscard]] static bool IsInitialized();
    // How long the manager's asynchronous operations may work per frame.
    static void SetOperationSystemMaxTimeSlice(std::int64_t milliseconds);
    [[nodiscard]] static std::int64_t OperationSystemMaxTimeSlice();
    static void Destroy();
};

} // namespace assets
