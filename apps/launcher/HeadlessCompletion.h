#pragma once

#include "runtime/engine/Engine.h"

namespace zorvik {

// The status of a headless run whose flow completed while the game's code did not load (a module refused, its
// list or bundle unreadable): a smoke test can tell that the game never started.
inline constexpr int HeadlessCodeNotLoadedStatus = 5;

// Headless runs end by themselves: in the frame after the patch flow has completed (the home scene loaded,
// the patch window gone, the game's entry object given its second to start), the launcher quits with 0, or
// with HeadlessCodeNotLoadedStatus when the game's code did not load.
class HeadlessCompletion {
public:
    explicit HeadlessCompletion(engine::Engine& world);
    ~HeadlessCompletion();
    HeadlessCompletion(const HeadlessCompletion&) = delete;
    HeadlessCompletion& operator=(const HeadlessCompletion&) = delete;

private:
    void Check();

    engine::Engine& _world;
    int _system;
};

} // namespace zorvik
