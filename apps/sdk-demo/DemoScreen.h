#pragma once

#include "demo/ZorvikGameDemo.h"
#include "runtime/base/Log.h"
#include "runtime/engine/FrontEnd.h"
#include "runtime/engine/Object.h"
#include "runtime/engine/frontend/KeyDecoder.h"
#include "runtime/engine/frontend/TerminalSession.h"
#include "runtime/java/Class.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zorvik {

// The demo screen on the terminal: one key per SDK request (the demo scene's buttons), Esc for the exit
// request (a lone Esc: see engine::frontend::KeyDecoder), and the log lines as they arrive. It reads keys
// from the terminal session it is attached to and redraws only when something changed; a stop signal quits
// the engine with 128 + the signal.
class DemoScreen : public engine::FrontEnd {
public:
    // `standIn` is the desktop stand-in of the SDK's activity, whose answers the f key switches.
    DemoScreen(engine::ObjectRef<ZorvikGameDemo> demo, java::Object standIn);

    // The session keys come from and frames go to; null while there is none.
    void Attach(const engine::frontend::TerminalSession* session) { _session = session; }

    void PollInput(engine::Engine& engine) override;
    void Present(engine::Engine& engine) override;

    // A log sink (any thread).
    void Log(base::Level level, std::string_view line);
    // What a typed key does (main thread).
    void PressKey(char key);

private:
    // Shows each call that reached the stand-in since the last look, beside the answers.
    void ShowJavaCalls();
    void Append(std::string line);
    [[nodiscard]] std::string Compose(int width, int height);

    engine::ObjectRef<ZorvikGameDemo> _demo;
    java::Object _standIn;
    const engine::frontend::TerminalSession* _session = nullptr;
    engine::frontend::KeyDecoder _keys = engine::frontend::KeyDecoder::FromEnvironment();
    bool _answerFailure = false;
    std::mutex _mutex;
    std::deque<std::string> _lines;
    bool _dirty = true;
    int _width = 0;
    int _height = 0;
};

} // namespace zorvik
