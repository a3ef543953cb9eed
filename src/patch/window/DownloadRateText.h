#pragma once

#include "patch/window/DownloadRate.h"
#include "runtime/engine/Component.h"
#include "runtime/engine/ui/Text.h"
#include "runtime/kit/EventBus.h"

namespace zorvik {

// Shows the download's speed and time left in the Text of its object, beside the progress bar (the tips line
// keeps the texts the flow gives it). It listens for the download's progress reports itself and refreshes its
// text every RefreshSeconds of unscaled time at most; a failed download empties it, and the retry is measured
// afresh.
class DownloadRateText : public engine::ComponentOf<DownloadRateText> {
public:
    static constexpr double RefreshSeconds = 0.5;

    DownloadRateText() = default;
    // A copy starts unbound and listens for nothing until it is awoken.
    DownloadRateText(const DownloadRateText& other) : ComponentOf<DownloadRateText>(other) {}

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Refresh(double now);

    kit::EventGroup _eventGroup;
    DownloadRate _rate;
    engine::ObjectRef<engine::Text> _text;
    double _refreshed = -RefreshSeconds;
};

} // namespace zorvik
