#include "runtime/assets/AsyncOperation.h"

#include "runtime/base/Log.h"

#include <exception>
#include <fmt/format.h>
#include <utility>

namespace zorvik::assets {

void AsyncOperationBase::AddCompleted(std::function<void(AsyncOperationBase&)> callback) {
    if (IsDone())
        callback(*this);
    else
        _completed.push_back(std::move(callback));
}

void AsyncOperationBase::Step() {
    if (IsDone())
        return;
    MarkProcessing();
    try {
        Work();
    } catch (const std::exception& error) {
        Fail(error.what());
    } catch (...) {
        Fail("unknown error");
    }
}

tasks::detail::WaitAwaiter AsyncOperationBase::operator co_await() {
    return tasks::WaitUntil([self = shared_from_this()] { return self->IsDone(); });
}

void AsyncOperationBase::Succeed() {
    Finish(EOperationStatus::Succeed);
}

void AsyncOperationBase::Fail(std::string error) {
    _error = std::move(error);
    Finish(EOperationStatus::Failed);
}

void AsyncOperationBase::Finish(EOperationStatus status) {
    if (IsDone())
        return;
    _status = status;
    // Keep this alive while callbacks run: a callback may drop the last outside reference.
    auto self = shared_from_this();
    // A failing callback is logged and must not keep the later ones from hearing of the end, nor turn the
    // finished operation into a failed one.
    for (auto& callback : std::exchange(_completed, {})) {
        try {
            callback(*this);
        } catch (const std::exception& error) {
            base::Log::Error(fmt::format("An operation's completion callback failed: {}", error.what()));
        }
    }
}

std::shared_ptr<FinishedOperation> FinishedOperation::Failed(std::string error) {
    auto operation = std::make_shared<FinishedOperation>();
    operation->Fail(std::move(error));
    return operation;
}

} // namespace zorvik::assets
