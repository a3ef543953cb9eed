#include "HostedSession.h"

#include "HostedLauncher.h"
#include "HostedSdkDemo.h"

#include <stdexcept>

namespace zorvik {

std::unique_ptr<HostedSession> HostedSession::Create(std::string_view program,
                                                     const std::vector<std::string>& arguments) {
    if (program == "launcher")
        return std::make_unique<HostedLauncher>(arguments);
    if (program == "sdk-demo")
        return std::make_unique<HostedSdkDemo>(arguments);
    throw std::invalid_argument("unknown program '" + std::string(program) + "' (launcher, sdk-demo)");
}

bool HostedSession::Frame(double deltaTime) {
    if (World().App().quitRequested)
        return false;
    World().Step(deltaTime);
    // Asked again after the step, so a quit requested during this frame ends the loop without one
    // more.
    return !World().App().quitRequested;
}

int HostedSession::Finish() {
    return World().FinishRun();
}

} // namespace zorvik
