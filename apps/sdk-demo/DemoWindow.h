#pragma once

#include "demo/ZorvikGameDemo.h"
#include "runtime/base/Log.h"
#include "runtime/engine/FrontEnd.h"
#include "runtime/engine/Object.h"
#include "runtime/engine/frontend/window/WindowFrontEnd.h"
#include "runtime/java/Class.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace zorvik::engine {
class Text;
}

namespace zorvik {

// The demo screen in a window: a scene of one button per SDK request (the demo scene's buttons), a button
// that switches the stand-in's answers, and the log lines as they arrive, drawn by the window front end,
// which takes the clicks; Esc sends the exit request.
class DemoWindow : public engine::FrontEnd {
public:
    // Builds the scene in `engine`'s active scene. `standIn` is the desktop stand-in of the SDK's activity.
    DemoWindow(engine::Engine& engine, engine::ObjectRef<ZorvikGameDemo> demo, java::Object standIn,
               std::unique_ptr<engine::frontend::WindowFrontEnd> window);

    void PollInput(engine::Engine& engine) override;
    void Present(engine::Engine& engine) override;

    // A log sink (any thread).
    void Log(base::Level level, std::string_view line);
    // Switches the stand-in between answering success and failure (main thread).
    void SwitchAnswers();

private:
    void Build(engine::Engine& engine);
    void ShowJavaCalls();
    void Append(std::string line);

    engine::ObjectRef<ZorvikGameDemo> _demo;
    java::Object _standIn;
    std::unique_ptr<engine::frontend::WindowFrontEnd> _window;
    engine::ObjectRef<engine::Text> _log;
    engine::ObjectRef<engine::Text> _answers;
    bool _answerFailure = false;
    std::mutex _mutex;
    std::deque<std::string> _lines;
    bool _dirty = true;
};

} // namespace zorvik
