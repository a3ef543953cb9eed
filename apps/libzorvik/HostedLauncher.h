#pragma once

#include "HeadlessCompletion.h"
#include "HostedSession.h"
#include "LauncherFrontEnd.h"
#include "LauncherOptions.h"

#include <optional>

// The launcher's patch flow, with zorvik-launcher's command line, for a Java host: the app's activity on the
// engine's player answers the built-in file queries through JNI, as on a device.
class HostedLauncher : public HostedSession {
public:
    // Throws std::invalid_argument with the command line's error.
    explicit HostedLauncher(const std::vector<std::string>& arguments);
    ~HostedLauncher() override;

protected:
    engine::Engine& World() override { return _world; }

private:
    LauncherOptions _options;
    LauncherFrontEnd _frontEnd;
    engine::Engine _world;
    std::optional<HeadlessCompletion> _completion;
};
