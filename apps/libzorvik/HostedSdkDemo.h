#pragma once

#include "HostedSession.h"
#include "runtime/engine/Object.h"
#include "runtime/java/Class.h"
#include "runtime/lifetime/Runtime.h"

#include <functional>

namespace zorvik {

class ZorvikGameDemo;

// The SDK demo screen, headless, for a Java host whose current activity is the desktop stand-in of the SDK's
// activity: it makes every request of the demo in turn, each one in the frame after the answers to the one
// before were delivered, and prints each request, the Java calls it made and every log line on stdout. The
// last request is the exit request; the session ends when its answer has been delivered (onExitGame quits
// by itself).
class HostedSdkDemo : public HostedSession {
public:
    // Takes no arguments; throws std::invalid_argument for any, and when there is no current activity.
    explicit HostedSdkDemo(const std::vector<std::string>& arguments);
    ~HostedSdkDemo() override;

protected:
    engine::Engine& World() override { return _world; }

private:
    struct Request {
        const char* name;
        std::function<void(ZorvikGameDemo&)> make;
    };

    void NextRequest();
    void PrintJavaCalls();

    java::Object _standIn;
    lifetime::Runtime _runtime;
    engine::Engine& _world = _runtime.Engine();
    engine::ObjectRef<ZorvikGameDemo> _demo;
    std::vector<Request> _requests;
    std::size_t _next = 0;
    int _sink = 0;
    int _system = 0;
};

} // namespace zorvik
