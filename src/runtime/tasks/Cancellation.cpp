#include "runtime/tasks/Cancellation.h"

#include "runtime/tasks/Scheduler.h"

namespace zorvik::tasks {

void CancellationToken::Register(std::function<void()> callback) const {
    // An empty token can never be cancelled, so the callback is dropped.
    if (!_state)
        return;
    if (_state->cancelled)
        callback();
    else
        _state->callbacks.push_back(std::move(callback));
}

CancellationSource::CancellationSource() : _state(std::make_shared<detail::CancellationState>()) {}

void CancellationSource::Cancel() {
    if (_state->cancelled)
        return;
    // Set before the callbacks run: one that registers another gets it run at once, and one that
    // cancels again returns early.
    _state->cancelled = true;
    auto callbacks = std::move(_state->callbacks);
    for (auto& callback : callbacks)
        callback();
}

void CancellationSource::CancelAfter(double seconds, TimeKind kind) {
    // The timer holds the state weakly: a source dropped before its time-out costs nothing later.
    std::weak_ptr<detail::CancellationState> weak = _state;
    Scheduler& scheduler = Scheduler::Main();
    scheduler.AddTimer(scheduler.Time(kind) + seconds, kind, [weak] {
        if (auto state = weak.lock()) {
            // A temporary source adopts the state to reuse Cancel, which does nothing if the state
            // was cancelled by hand earlier.
            CancellationSource source;
            source._state = std::move(state);
            source.Cancel();
        }
    });
}

} // namespace zorvik::tasks
