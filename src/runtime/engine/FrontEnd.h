#pragma once

namespace zorvik::engine {

class Engine;

// What shows the world to a person (or to a log) and feeds their keys back. One front end per engine.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Frame step 1: turn what the user pressed into engine input.
    virtual void PollInput(Engine& engine) = 0;
    // Frame step 8: show the world as it stands after the frame.
    virtual void Present(Engine& engine) = 0;
};

} // namespace zorvik::engine
