#pragma once

#include "runtime/tasks/Scheduler.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorvik::assets {

enum class EOperationStatus { None, Processing, Succeed, Failed };

// An asynchronous operation of the asset package manager. It is worked on in small steps by the manager's
// per-frame pump (AssetSystem), within the manager's time slice, and finishes with a status and an error
// text. Await it with `co_await *operation`; the wait is tested in the frame's update phase. Main thread
// only.
class AsyncOperationBase : public std::enable_shared_from_this<AsyncOperationBase> {
public:
    virtual ~AsyncOperationBase() = default;

    [[nodiscard]] EOperationStatus Status() const { return _status; }
    [[nodiscard]] bool IsDone() const {
        return _status == EOperationStatus::Succeed || _status == EOperationStatus::Failed;
    }
    // Empty unless the operation failed (and possibly empty then too).
    [[nodiscard]] const std::string& Error() const { return _error; }
    // Higher priorities are worked on first within a frame.
    [[nodiscard]] int Priority() const { return _priority; }
    void SetPriority(int priority) { _priority = priority; }

    // Called once, with the operation, when it finishes; at once when it already has.
    void AddCompleted(std::function<void(AsyncOperationBase&)> callback);

    // Does one bounded piece of work; called by the pump until the operation is done.
    void Step();

    // Waits for the end of the operation; keeps the operation alive while waiting.
    [[nodiscard]] tasks::detail::WaitAwaiter operator co_await();

protected:
    // One piece of work. Finish with Succeed()/Fail(); a throw fails the operation with its text.
    virtual void Work() = 0;
    void Succeed();
    void Fail(std::string error);
    void MarkProcessing() { _status = EOperationStatus::Processing; }

private:
    void Finish(EOperationStatus status);

    EOperationStatus _status = EOperationStatus::None;
    std::string _error;
    int _priority = 0;
    std::vector<std::function<void(AsyncOperationBase&)>> _completed;
};

// An operation that is already finished when it is handed out (a refused request).
class FinishedOperation : public AsyncOperationBase {
public:
    static std::shared_ptr<FinishedOperation> Failed(std::string error);

protected:
    void Work() override {}
};

} // namespace zorvik::assets
