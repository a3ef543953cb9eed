/*
 * Turns patch messages into what the window shows and button clicks into user messages. Awake
 * binds the elements and routes its listeners into one handler, which updates the bar and tips
 * line or opens a message box. Boxes come from a pool: ShowMessageBox takes an inactive one or
 * clones the template box, and hiding a box gives it back. OK runs the action stored in the box,
 * while cancel quits the app. OnDestroy drops the listeners, whose handler holds a pointer to this
 * window.
 */
#include "patch/window/PatchWindow.h"

#include "patch/messages/PatchEventDefine.h"
#include "patch/messages/UserEventDefine.h"
#include "runtime/base/NotImplementedError.h"
#include "runtime/base/TypeName.h"
#include "runtime/engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <stdexcept>

namespace zorvik {

namespace {

// The template is part of the app: a missing element is a build fault, not something a user can meet.
engine::GameObject& Require(engine::GameObject* found, std::string_view path) {
    if (!found)
        throw std::logic_error(fmt::format("PatchWindow: the template has no \"{}\"", path));
    return *found;
}

template <typename T> T& RequireComponent(engine::GameObject* found, std::string_view path) {
    T* component = Require(found, path).GetComponent<T>();
    if (!component)
        throw std::logic_error(
            fmt::format("PatchWindow: \"{}\" lacks its {}", path, base::TypeName(typeid(T))));
    return *component;
}

void QuitApp() {
    engine::Engine::Get().Quit();
}

} // namespace

// The click handlers capture this box's address, so it must not move; the list holds boxes by
// unique_ptr, so they stay put when it grows.
void PatchWindow::MessageBox::Create(engine::GameObject& cloneObject) {
    _cloneObject = &cloneObject;
    _content = &RequireComponent<engine::Text>(cloneObject.FindChild("txt_content"), "txt_content");
    _btnOK = &RequireComponent<engine::Button>(cloneObject.FindChild("btn_ok"), "btn_ok");
    _btnCancel = &RequireComponent<engine::Button>(cloneObject.FindChild("btn_cancel"), "btn_cancel");
    _btnOK->AddClickHandler([this] { OnClickYes(); });
    _btnCancel->AddClickHandler([this] { OnClickCancel(); });
}

void PatchWindow::MessageBox::Show(std::string content, std::function<void()> clickOK, bool hideOKBtn) {
    _content->SetText(std::move(content));
    _clickOK = std::move(clickOK);
    _cloneObject->SetActive(true);
    _cloneObject->SetAsLastSibling();
    engine::GameObject& ok = _btnOK->Owner();
    ok.SetActive(!hideOKBtn);
    if (hideOKBtn) {
        engine::Vector3 okPosition = ok.LocalPosition();
        _btnCancel->Owner().SetLocalPosition({0, okPosition.y, okPosition.z});
    }
}

void PatchWindow::MessageBox::Hide() {
    if (!_cloneObject)
        return;
    _content->SetText("");
    _clickOK = nullptr;
    _cloneObject->SetActive(false);
}

void PatchWindow::MessageBox::OnClickYes() {
    // The action runs while this box is still shown, so a box it causes takes another one.
    if (_clickOK) {
        // A copy, so that the callable outlives its own run even if the action hides this box and
        // clears _clickOK.
        auto action = _clickOK;
        action();
    }
    Hide();
}

void PatchWindow::MessageBox::OnClickCancel() {
    QuitApp();
}

bool PatchWindow::MessageBox::ActiveSelf() const {
    engine::GameObject* object = _cloneObject.Get();
    return object && object->ActiveSelf();
}

void PatchWindow::Awake() {
    engine::GameObject& root = Owner();
    _fill = &RequireComponent<engine::Image>(root.Find("UIWindow/Slider/Fill Area/Fill"),
                                             "UIWindow/Slider/Fill Area/Fill");
    _tips =
        &RequireComponent<engine::Text>(root.Find("UIWindow/Slider/txt_tips"), "UIWindow/Slider/txt_tips");
    _tips->SetText("初始化游戏！");
    _messageBoxObj = &Require(root.Find("UIWindow/MessgeBox"), "UIWindow/MessgeBox");
    _messageBoxObj->SetActive(false);

    // The elements are bound before the first listener is added, so a message finds them ready and
    // a faulty template throws with nothing registered.
    auto handler = [this](const kit::IEventMessage& message) { OnHandleEventMessage(message); };
    _eventGroup.AddListener<PatchEventDefine::InitializeFailed>(handler);
    _eventGroup.AddListener<PatchEventDefine::PatchStatesChange>(handler);
    _eventGroup.AddListener<PatchEventDefine::FoundUpdateFiles>(handler);
    _eventGroup.AddListener<PatchEventDefine::DownloadProgressUpdate>(handler);
    _eventGroup.AddListener<PatchEventDefine::PackageVersionUpdateFailed>(handler);
    _eventGroup.AddListener<PatchEventDefine::PatchManifestUpdateFailed>(handler);
    _eventGroup.AddListener<PatchEventDefine::WebFileDownloadFailed>(handler);
    _eventGroup.AddListener<PatchEventDefine::NeedVersionFoceUpdate>(handler);
}

void PatchWindow::OnDestroy() {
    _eventGroup.RemoveAllListener();
}

// Types whose fields are needed are matched by dynamic_cast, the others by exact type. A type
// matched by no branch throws, so a listener added in Awake needs a branch here too.
void PatchWindow::OnHandleEventMessage(const kit::IEventMessage& message) {
    if (typeid(message) == typeid(PatchEventDefine::InitializeFailed)) {
        ShowMessageBox("初始化资源包失败！请重试！", UserEventDefine::UserTryInitialize::SendEventMessage,
                       false);
    } else if (auto* change = dynamic_cast<const PatchEventDefine::PatchStatesChange*>(&message)) {
        _tips->SetText(change->Tips);
    } else if (auto* found = dynamic_cast<const PatchEventDefine::FoundUpdateFiles*>(&message)) {
        // At least 0.1, so a small download does not read as 0.0MB: 10240 bytes are about 0.01MB
        // and show as 0.1MB.
        float size = std::max(ToMegabytes(found->TotalSizeBytes), 0.1f);
        // AnswerPatchWindowBox knows this box by the prefix, so it must stay at the start.
        ShowMessageBox(fmt::format("{}, 总计需要\n下载{}MB内容", FoundUpdateFilesPrefix, FormatF1(size)),
                       UserEventDefine::UserBeginDownloadWebFiles::SendEventMessage, false);
    } else if (auto* progress = dynamic_cast<const PatchEventDefine::DownloadProgressUpdate*>(&message)) {
        // The bar follows the counts and the text the bytes, so they can differ: 1 of 4 fills a
        // quarter, whatever the sizes.
        _fill->SetFillAmount(float(progress->CurrentDownloadCount) / float(progress->TotalDownloadCount));
        _tips->SetText(fmt::format("{}MB/{}MB", FormatF1(ToMegabytes(progress->CurrentDownloadSizeBytes)),
                                   FormatF1(ToMegabytes(progress->TotalDownloadSizeBytes))));
    } else if (typeid(message) == typeid(PatchEventDefine::NeedVersionFoceUpdate)) {
        ShowMessageBox("游戏版本过低，请前往商店下载最新版本", QuitApp, true);
    } else if (typeid(message) == typeid(PatchEventDefine::PackageVersionUpdateFailed)) {
        ShowMessageBox("更新版本失败，请检查网络状态",
                       UserEventDefine::UserTryUpdatePackageVersion::SendEventMessage, false);
    } else if (typeid(message) == typeid(PatchEventDefine::PatchManifestUpdateFailed)) {
        ShowMessageBox("更新补丁清单失败，请检查网络状态",
                       UserEventDefine::UserTryUpdatePatchManifest::SendEventMessage, false);
    } else if (auto* failed = dynamic_cast<const PatchEventDefine::WebFileDownloadFailed*>(&message)) {
        ShowMessageBox("下载文件失败 : " + failed->FileName,
                       UserEventDefine::UserTryDownloadWebFiles::SendEventMessage, false);
    } else {
        throw base::NotImplementedError(base::TypeName(typeid(message)));
    }
}

void PatchWindow::ShowMessageBox(std::string content, std::function<void()> ok, bool hideOKBtn) {
    MessageBox* box = nullptr;
    for (auto& candidate : _msgBoxList)
        if (!candidate->ActiveSelf()) {
            box = candidate.get();
            break;
        }
    if (!box) {
        // Joins the list only once bound, so a throw in Create leaves no half-bound box to reuse.
        auto created = std::make_unique<MessageBox>();
        engine::GameObject& original = *_messageBoxObj.Get();
        engine::GameObject& clone = engine::Engine::Get().Clone(original, original.Parent());
        created->Create(clone);
        box = _msgBoxList.emplace_back(std::move(created)).get();
    }
    box->Show(std::move(content), std::move(ok), hideOKBtn);
}

// Scaling by a power of two adds no rounding; only the cast may round, above 2^24 bytes. 1572864
// bytes give 1.5.
float PatchWindow::ToMegabytes(std::int64_t bytes) {
    return static_cast<float>(bytes) * (1.0f / 1048576.0f);
}

// Works in whole tenths: 2.25 gives 22.5, rounded to 23, so whole 2 and digit 3, "2.3". The sign
// is printed apart because whole is zero for small values: -0.25 gives -3 tenths, shown as "-0.3".
std::string PatchWindow::FormatF1(float value) {
    // A float times ten is exact in a double, so rounding it rounds the float's exact value.
    double tenths = std::round(double(value) * 10.0);
    // Infinity and NaN have no digits to split and are printed as fmt writes them.
    if (!std::isfinite(tenths))
        return fmt::format("{}", value);
    double whole = std::trunc(tenths / 10.0);
    double digit = std::fabs(tenths - whole * 10.0);
    // -0.04 rounds to negative zero, which is not below zero, so it prints "0.0" without a sign.
    bool negative = tenths < 0;
    return fmt::format("{}{:.0f}.{:.0f}", negative ? "-" : "", std::fabs(whole), digit);
}

} // namespace zorvik
