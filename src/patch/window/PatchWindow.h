#pragma once

#include "runtime/engine/Component.h"
#include "runtime/engine/GameObject.h"
#include "runtime/engine/ui/Button.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/engine/ui/Text.h"
#include "runtime/kit/EventBus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvik {

// The launcher's only screen: a tips line, a progress bar and message boxes. It shows the patch messages and
// answers the user's confirmation with the matching user message; it knows nothing of the patch states.
// Lives on the root of the "PatchWindow" template; its element paths are fixed (see the template).
class PatchWindow : public engine::ComponentOf<PatchWindow> {
public:
    // One box: a clone of the message-box template. Free while its clone is inactive; reused, never removed.
    class MessageBox {
    public:
        // Binds the box to a fresh clone and wires its buttons (once per box).
        void Create(engine::GameObject& cloneObject);
        // Fills the box and shows it above the other boxes; `clickOK` may be empty.
        void Show(std::string content, std::function<void()> clickOK, bool hideOKBtn);
        // Empties and hides the box, so it becomes free.
        void Hide();
        void OnClickYes();
        void OnClickCancel();
        [[nodiscard]] bool ActiveSelf() const;

    private:
        engine::ObjectRef<engine::GameObject> _cloneObject;
        engine::ObjectRef<engine::Text> _content;
        engine::ObjectRef<engine::Button> _btnOK;
        engine::ObjectRef<engine::Button> _btnCancel;
        std::function<void()> _clickOK;
    };

    // How the download box's text begins, for a front end that answers it without a person.
    static constexpr const char* FoundUpdateFilesPrefix = "发现内容更新";

    PatchWindow() = default;
    // A copy starts unbound and listens for nothing until it is awoken.
    PatchWindow(const PatchWindow& other) : ComponentOf<PatchWindow>(other) {}

    // Creation: binds the UI elements and registers the eight patch-message listeners.
    void Awake() override;
    // Removes every listener, so later patch messages reach nobody.
    void OnDestroy() override;

    void OnHandleEventMessage(const kit::IEventMessage& message);
    // Shows a box, reusing the first free one in creation order.
    void ShowMessageBox(std::string content, std::function<void()> ok, bool hideOKBtn);

    // A byte count as a 32-bit float times 2^-20 (1 MB = 2^20 bytes).
    [[nodiscard]] static float ToMegabytes(std::int64_t bytes);
    // Exactly one digit after the point, the exact value rounded half away from zero ("f1").
    [[nodiscard]] static std::string FormatF1(float value);

private:
    kit::EventGroup _eventGroup;
    std::vector<std::unique_ptr<MessageBox>> _msgBoxList;
    engine::ObjectRef<engine::GameObject> _messageBoxObj;
    engine::ObjectRef<engine::Image> _fill;
    engine::ObjectRef<engine::Text> _tips;
};

} // namespace zorvik
