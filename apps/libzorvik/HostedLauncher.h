#pragma once

#include "HeadlessCompletion.h"
#include "HostedSession.h"
#include "LauncherFrontEnd.h"
#include "LauncherOptions.h"
#include "runtime/lifetime/Runtime.h"

#include <optional>

namespace zorvik {

// The launcher's patch flow, with zorvik-launcher's command line, for a Java host: the app's activity on the
// engine's player answers the built-in file queries through JNI, as on a device.
class HostedLauncher : public HostedSession {
public:
    // Help, version or a bad command line make an engine that has quit with zorvik-launcher's status for
    // them; throws std::invalid_argument when the front end asked for cannot run.
    explicit HostedLauncher(const std::vector<std::string>& arguments);
    ~HostedLauncher() override;

protected:
    engine::Engine& World() override { return _world; }

private:
    LauncherOptions _options;
    std::optional<int> _parsed;
    // Made only when the launcher runs; it outlives the engine.
    std::optional<LauncherFrontEnd> _frontEnd;
    lifetime::Runtime _runtime;
    engine::Engine& _world = _runtime.Engine();
    std::optional<HeadlessCompletion> _completion;
};

} // namespace zorvik
