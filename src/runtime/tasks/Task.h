#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace zorvik::tasks {

namespace detail {

// Reports a failure nobody will ever see otherwise; defined in Task.cpp.
void ReportUnobservedFailure(std::exception_ptr failure);

// Shared by the task handle and the running coroutine: the frame lives until both are done with it, so a
// task that is dropped while suspended still runs to its end (like an async method nobody awaits).
struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr failure;
    int owners = 2;
    bool done = false;
    bool observed = false;

    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { failure = std::current_exception(); }

    // Called when an owner lets go; returns true when the frame is to be destroyed.
    bool Release() noexcept {
        if (--owners > 0)
            return false;
        if (failure && !observed)
            ReportUnobservedFailure(failure);
        return true;
    }
};

template <typename Promise> struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
        Promise& promise = handle.promise();
        promise.done = true;
        std::coroutine_handle<> next = promise.continuation ? promise.continuation : std::noop_coroutine();
        if (promise.Release()) {
            handle.destroy();
            return std::noop_coroutine();
        }
        return next;
    }
    void await_resume() noexcept {}
};

template <typename T> struct Promise;

} // namespace detail

// An eagerly started coroutine: it runs synchronously within the call that made it until its first
// suspension, and resumes on the main thread. It ends with a result or an exception; awaiting a failed task
// rethrows. A failed task dropped without anyone reading its outcome is logged at error level (a cancelled
// one is not: cancellation is an outcome, not a fault).
template <typename T = void> class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : _handle(handle) {}
    Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Reset();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    [[nodiscard]] bool IsValid() const { return static_cast<bool>(_handle); }
    [[nodiscard]] bool IsDone() const { return _handle && _handle.promise().done; }
    [[nodiscard]] bool IsFailed() const { return IsDone() && _handle.promise().failure; }
    [[nodiscard]] bool IsSucceeded() const { return IsDone() && !_handle.promise().failure; }

    // The failure of a finished task (marks it as seen), or null.
    [[nodiscard]] std::exception_ptr Failure() const {
        if (!IsDone())
            return nullptr;
        _handle.promise().observed = true;
        return _handle.promise().failure;
    }

    // The result of a finished task; rethrows its failure. Calling it on an unfinished task is a mistake.
    decltype(auto) Result() {
        if (!IsDone())
            std::terminate();
        return _handle.promise().TakeResult();
    }

    auto operator co_await() && noexcept { return Awaiter{_handle}; }
    auto operator co_await() & noexcept { return Awaiter{_handle}; }

private:
    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return handle.promise().done; }
        void await_suspend(std::coroutine_handle<> awaiting) noexcept {
            handle.promise().continuation = awaiting;
        }
        decltype(auto) await_resume() { return handle.promise().TakeResult(); }
    };

    void Reset() {
        if (_handle && _handle.promise().Release())
            _handle.destroy();
        _handle = {};
    }

    Handle _handle;
};

namespace detail {

template <typename T> struct Promise : PromiseBase {
    std::optional<T> value;

    Task<T> get_return_object() { return Task<T>(std::coroutine_handle<Promise>::from_promise(*this)); }
    FinalAwaiter<Promise> final_suspend() noexcept { return {}; }
    template <typename U> void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
    T TakeResult() {
        observed = true;
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*value);
    }
};

template <> struct Promise<void> : PromiseBase {
    Task<void> get_return_object() { return Task<void>(std::coroutine_handle<Promise>::from_promise(*this)); }
    FinalAwaiter<Promise> final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void TakeResult() {
        observed = true;
        if (failure)
            std::rethrow_exception(failure);
    }
};

} // namespace detail

} // namespace zorvik::tasks
