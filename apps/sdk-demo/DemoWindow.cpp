#include "DemoWindow.h"

#include "DemoRequests.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/ui/Button.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/engine/ui/RectTransform.h"
#include "runtime/engine/ui/Text.h"
#include "runtime/java/JavaCall.h"

#include <fmt/format.h>

namespace zorvik {

namespace {

// Caps the lines kept as well as those shown, since Append drops the oldest one beyond it.
constexpr std::size_t ShownLines = 13;
constexpr int Columns = 5;

engine::GameObject& Element(engine::Engine& engine, const char* name, engine::GameObject* parent, float x,
                            float y, float width, float height) {
    engine::GameObject& object = engine.CreateObject(name, parent);
    object.SetLocalPosition({x, y, 0});
    auto& rect = object.AddComponent<engine::RectTransform>();
    rect.width = width;
    rect.height = height;
    return object;
}

engine::Text& Label(engine::GameObject& object, std::string text, int size, engine::Color color) {
    auto& label = object.AddComponent<engine::Text>();
    label.SetText(std::move(text));
    label.SetFontSize(size);
    label.SetColor(color);
    return label;
}

} // namespace

DemoWindow::DemoWindow(engine::Engine& engine, engine::ObjectRef<ZorvikGameDemo> demo, java::Object standIn,
                       std::unique_ptr<engine::frontend::WindowFrontEnd> window)
    : _demo(std::move(demo)), _standIn(std::move(standIn)), _window(std::move(window)) {
    Build(engine);
}

void DemoWindow::Build(engine::Engine& engine) {
    engine::GameObject& root = Element(engine, "DemoScreen", nullptr, 0, 0, 1280, 720);
    root.AddComponent<engine::Image>().SetColor({0.07f, 0.08f, 0.11f, 1});
    Label(Element(engine, "Title", &root, 0, 320, 1200, 50), "ZorvikGameDemo", 32, {0.95f, 0.95f, 1, 1});
    engine::GameObject& buttons = Element(engine, "Requests", &root, 0, 0, 0, 0);
    const auto& requests = DemoRequests();
    // Runs one pass more than there are requests: the last, with i equal to the size, makes the
    // switch button.
    for (std::size_t i = 0; i <= requests.size(); ++i) {
        // Five columns from -480 to 480, 240 apart, leave a gap of 16 between buttons 224 wide.
        // For i = 7 the column is 2 and the row 1, which gives x = 0 and y = 176.
        const float x = -480 + 240 * float(i % Columns);
        const std::size_t row = i / Columns;
        const float y = 240 - 64 * float(row);
        engine::GameObject& object = Element(engine, "Request", &buttons, x, y, 224, 50);
        const bool switcher = i == requests.size();
        object.AddComponent<engine::Image>().SetColor(switcher ? engine::Color{0.45f, 0.33f, 0.14f, 1}
                                                               : engine::Color{0.2f, 0.32f, 0.5f, 1});
        auto& button = object.AddComponent<engine::Button>();
        engine::GameObject& text = Element(engine, "Text", &object, 0, 0, 224, 50);
        if (switcher) {
            // Starts empty because Present writes this text every frame, so a switch needs no
            // update of its own.
            _answers = &Label(text, "", 18, engine::Color::White());
            button.AddClickHandler([this] { SwitchAnswers(); });
            continue;
        }
        Label(text, requests[i].label, 18, engine::Color::White());
        // Keeps the index and looks the request up again on the click. The index is in range, as
        // the pass beyond the end has left by the continue above.
        button.AddClickHandler([this, i] {
            const DemoRequest& request = DemoRequests()[i];
            ZorvikGameDemo* demo = _demo.Get();
            if (!demo)
                return;
            // Comes before the press, so that whatever the request logs itself stands below this
            // line.
            Append(fmt::format("» {}", request.label));
            request.press(*demo);
            // Now, before this frame delivers the answers that may already be on their way.
            ShowJavaCalls();
        });
    }
    Label(Element(engine, "Keys", &root, 0, 20, 1200, 30),
          "Esc: the exit request · closing the window quits at once", 16, {0.6f, 0.65f, 0.75f, 1});
    engine::GameObject& log = Element(engine, "Log", &root, 0, -170, 1220, 340);
    log.AddComponent<engine::Image>().SetColor({0.03f, 0.035f, 0.05f, 1});
    engine::Text& lines =
        Label(Element(engine, "Lines", &log, 0, 0, 1190, 330), "", 17, {0.85f, 0.88f, 0.9f, 1});
    lines.SetAlignment(engine::Text::Alignment::Left);
    _log = &lines;
}

void DemoWindow::SwitchAnswers() {
    // Starts as false, so the first call selects failure; the new value itself is sent, which
    // keeps both sides equal.
    _answerFailure = !_answerFailure;
    java::Call(_standIn, "setAnswerFailure", _answerFailure);
    Append(fmt::format("» the stand-in now answers {}", _answerFailure ? "failure" : "success"));
}

void DemoWindow::PollInput(engine::Engine& engine) {
    // Must come first, so that the key check below sees this frame's input.
    _window->PollInput(engine);
    if (engine.Input().GetKeyDown(engine::Key::Escape))
        Append("» Esc: exit");
}

void DemoWindow::Present(engine::Engine& engine) {
    // Has to run before the lock below: it ends in Append, which takes the same mutex, and a
    // std::mutex cannot be locked twice by one thread.
    ShowJavaCalls();
    if (engine::Text* answers = _answers.Get())
        answers->SetText(fmt::format("answers: {} (switch)", _answerFailure ? "failure" : "success"));
    {
        std::lock_guard lock(_mutex);
        if (_dirty)
            if (engine::Text* log = _log.Get()) {
                std::string text;
                const std::size_t first = _lines.size() > ShownLines ? _lines.size() - ShownLines : 0;
                for (std::size_t i = first; i < _lines.size(); ++i)
                    text += (text.empty() ? "" : "\n") + _lines[i];
                log->SetText(std::move(text));
            }
        // Reset under the lock that covered the copying, so a line added afterwards marks the list
        // dirty again for the next frame.
        _dirty = false;
    }
    _window->Present(engine);
}

// Splits the fetched text at newlines, with no value counting as empty text. "a\nb" gives "a" and
// "b"; a newline at the very end adds no empty line.
void DemoWindow::ShowJavaCalls() {
    auto calls = java::Call<std::optional<std::string>>(_standIn, "takeCalls").value_or("");
    for (std::size_t start = 0; start < calls.size();) {
        // Without a further newline find returns npos, which the minimum turns into the end of the
        // text.
        std::size_t end = std::min(calls.find('\n', start), calls.size());
        Append(fmt::format("  java: {}", calls.substr(start, end - start)));
        start = end + 1;
    }
}

void DemoWindow::Log(base::Level level, std::string_view line) {
    Append(level == base::Level::Info ? std::string(line)
                                      : fmt::format("[{}] {}", base::LevelName(level), line));
}

// Each call adds one line, so removing one is enough to stay within the limit: the 14th line
// pushes out the first.
void DemoWindow::Append(std::string line) {
    std::lock_guard lock(_mutex);
    _lines.push_back(std::move(line));
    if (_lines.size() > ShownLines)
        _lines.pop_front();
    _dirty = true;
}

} // namespace zorvik
