#pragma once

#include "runtime/engine/Engine.h"

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zorvik {

// A program that the library runs for a Java host: one engine, created, stepped frame by frame and finished
// on the Java thread that created it (on a device, the activity's render thread), which is the engine's main
// thread from then on.
class HostedSession {
public:
    virtual ~HostedSession() = default;

    // The program named `program` ("launcher" or "sdk-demo") with its command-line arguments. Throws
    // std::invalid_argument with the reason for an unknown program or a bad argument.
    [[nodiscard]] static std::unique_ptr<HostedSession> Create(std::string_view program,
                                                               const std::vector<std::string>& arguments);

    // One frame of `deltaTime` seconds; false once the engine has asked to quit.
    bool Frame(double deltaTime);
    // Tells the components that the app quits and returns the exit status; the session is done after it.
    int Finish();
    [[nodiscard]] int TargetFrameRate() { return World().App().targetFrameRate; }
    // Whether the calling thread is the one that created the session.
    [[nodiscard]] bool OnOwnerThread() const { return std::this_thread::get_id() == _owner; }

protected:
    HostedSession() = default;
    [[nodiscard]] virtual engine::Engine& World() = 0;

private:
    std::thread::id _owner = std::this_thread::get_id();
};

} // namespace zorvik
