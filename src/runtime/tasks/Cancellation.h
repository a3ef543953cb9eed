#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace zorvik::tasks {

enum class TimeKind { Scaled, Unscaled };

namespace detail {
struct CancellationState {
    bool cancelled = false;
    std::vector<std::function<void()>> callbacks;
};
} // namespace detail

// A view of a cancellation source; an empty token never cancels. Tokens compare equal when they come from the
// same source, which lets a catch block tell its own time-out from someone else's.
class CancellationToken {
public:
    CancellationToken() = default;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : _state(std::move(state)) {}

    [[nodiscard]] bool IsCancellationRequested() const { return _state && _state->cancelled; }
    [[nodiscard]] bool CanBeCancelled() const { return static_cast<bool>(_state); }
    // Runs `callback` on cancellation, at once when already cancelled. Callbacks live as long as the source.
    void Register(std::function<void()> callback) const;

    friend bool operator==(const CancellationToken&, const CancellationToken&) = default;

private:
    std::shared_ptr<detail::CancellationState> _state;
};

// Owns a cancellation; can cancel by hand or after a span of frame time, counted by the main-thread scheduler
// (the clock stands still while no frames run).
class CancellationSource {
public:
    CancellationSource();

    [[nodiscard]] CancellationToken Token() const { return CancellationToken(_state); }
    [[nodiscard]] bool IsCancellationRequested() const { return _state->cancelled; }
    void Cancel();
    void CancelAfter(double seconds, TimeKind kind = TimeKind::Scaled);

private:
    std::shared_ptr<detail::CancellationState> _state;
};

// The error a cancelled await ends with; carries the token that caused it.
class CancelledError : public std::exception {
public:
    explicit CancelledError(CancellationToken token) : _token(std::move(token)) {}
    [[nodiscard]] const CancellationToken& Token() const { return _token; }
    [[nodiscard]] const char* what() const noexcept override { return "the operation was cancelled"; }

private:
    CancellationToken _token;
};

} // namespace zorvik::tasks
