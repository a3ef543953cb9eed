#pragma once

namespace zorvik::kit {

// Pools object instances per asset package for the game's code. The launcher only brings it up; the game
// creates its pools.
class ObjectPoolService {
public:
    // Brings the service up; a second call is refused with an error log.
    static void Initialize();
    static void Destroy();
    [[nodiscard]] static bool IsInitialized();
};

} // namespace zorvik::kit
