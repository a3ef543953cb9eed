#pragma once

#include "runtime/engine/Engine.h"

namespace zorvik {

// Headless runs end by themselves: in the frame after the patch flow has completed (the home scene loaded,
// the patch window gone, the game's entry object given its second to start), the launcher quits with 0.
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
