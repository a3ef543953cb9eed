/*
 * Feeds download progress messages, stamped with unscaled time, to a DownloadRate and writes its
 * text into the object's Text. Reports only add samples; Update redraws at intervals, while a
 * failed download or newly found files clear the samples and redraw at once.
 */
#include "patch/window/DownloadRateText.h"

#include "patch/messages/PatchEventDefine.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/GameObject.h"

#include <stdexcept>

namespace zorvik {

namespace {

double Now() {
    return engine::Engine::Get().Time().unscaledTime;
}

} // namespace

void DownloadRateText::Awake() {
    _text = Owner().GetComponent<engine::Text>();
    if (!_text)
        throw std::logic_error("DownloadRateText: its object has no Text");
    _text->SetText("");
    _eventGroup.AddListener<PatchEventDefine::DownloadProgressUpdate>(
        [this](const kit::IEventMessage& message) {
            // The cast relies on this listener being registered for that type alone.
            const auto& progress = static_cast<const PatchEventDefine::DownloadProgressUpdate&>(message);
            _rate.Report(Now(), progress.CurrentDownloadSizeBytes, progress.TotalDownloadSizeBytes);
        });
    const auto forget = [this](const kit::IEventMessage&) {
        _rate.Reset();
        Refresh(Now());
    };
    _eventGroup.AddListener<PatchEventDefine::WebFileDownloadFailed>(forget);
    _eventGroup.AddListener<PatchEventDefine::FoundUpdateFiles>(forget);
}

void DownloadRateText::Update() {
    const double now = Now();
    // _refreshed starts at -0.5, so even an Update at time 0 redraws: 0 + 0.5 >= 0.5.
    if (now - _refreshed >= RefreshSeconds)
        Refresh(now);
}

void DownloadRateText::Refresh(double now) {
    if (engine::Text* text = _text.Get())
        text->SetText(_rate.Text(now));
    _refreshed = now;
}

void DownloadRateText::OnDestroy() {
    _eventGroup.RemoveAllListener();
}

} // namespace zorvik
