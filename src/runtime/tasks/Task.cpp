#include "runtime/tasks/Task.h"

#include "runtime/base/Log.h"
#include "runtime/tasks/Cancellation.h"

#include <utility>

namespace zorvik::tasks::detail {

void ReportUnobservedFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        base::Log::Error(fmt::format("A task failed and nobody awaited it: {}", error.what()));
    } catch (...) {
        base::Log::Error("A task failed and nobody awaited it: unknown error");
    }
}

} // namespace zorvik::tasks::detail
