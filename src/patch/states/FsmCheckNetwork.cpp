#include "patch/states/FsmCheckNetwork.h"

#include "patch/messages/PatchEventDefine.h"
#include "patch/server/HttpHelper.h"
#include "patch/states/FsmCheckForceUpdate.h"
#include "runtime/base/Log.h"
#include "runtime/tasks/Cancellation.h"
#include "runtime/web/Network.h"
#include "runtime/web/WebRequest.h"

#include <fmt/format.h>

namespace zorvik {

tasks::Task<> FsmCheckNetwork::OnEnter() {
    if (Context().PlayMode() == assets::EPlayMode::EditorSimulateMode) {
        _machine->ChangeState<FsmCheckForceUpdate>();
        co_return;
    }
    bool reachable = web::Network::Reachability() != web::NetworkReachability::NotReachable;
    // The box says only that there is no network; the log line before it says why.
    std::string cause = reachable ? "" : "the device reports no network";
    web::WebRequest request =
        web::WebRequest::Get(HttpHelper::GetHostServerVersionPath("VERSION.txt"), web::BodyMode::Discard);
    tasks::CancellationSource timeout;
    timeout.CancelAfter(3);
    try {
        co_await request.Send(timeout.Token());
    } catch (const tasks::CancelledError& cancelled) {
        // Any other cancellation means the world is going away: nothing of this state may be touched.
        if (cancelled.Token() != timeout.Token())
            throw;
        reachable = false;
        base::Log::Info("Timeout!");
        cause = fmt::format("the network check got no whole answer from {} within 3 seconds", request.Url());
    } catch (const web::WebRequestError& failure) {
        reachable = false;
        base::Log::Error(failure.what());
    }
    if (request.Result() != web::WebResult::Success) {
        reachable = false;
        base::Log::Info("链接出错,无法访问");
        base::Log::Info(request.Error());
        if (request.Result() == web::WebResult::BodyTooLarge)
            cause = fmt::format("the network check's answer is larger than {} bytes: {}", request.BodyLimit(),
                                request.Url());
        else if (cause.empty())
            cause = fmt::format("the network check could not get {}: {}", request.Url(), request.Error());
    }
    if (reachable) {
        _machine->ChangeState<FsmCheckForceUpdate>();
    } else {
        base::Log::Warning("没有网络");
        base::Log::Warning(cause);
        PatchEventDefine::PackageVersionUpdateFailed::SendEventMessage();
    }
}

} // namespace zorvik
