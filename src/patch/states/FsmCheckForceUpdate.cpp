#include "patch/states/FsmCheckForceUpdate.h"

#include "patch/messages/PatchEventDefine.h"
#include "patch/server/HttpHelper.h"
#include "patch/states/FsmCheckVersion.h"
#include "patch/states/VersionText.h"
#include "runtime/base/Log.h"
#include "runtime/base/LogText.h"
#include "runtime/engine/Engine.h"
#include "runtime/tasks/Cancellation.h"
#include "runtime/web/WebRequest.h"

#include <fmt/format.h>
#include <stdexcept>

namespace zorvik {

namespace {

// The app's own version comes from the build; one that does not parse is a build fault.
DottedVersion AppVersion() {
    const std::string& text = engine::Engine::Get().App().version;
    auto version = ParseDottedVersion(text);
    if (!version)
        throw std::logic_error(fmt::format("the app's version \"{}\" is not a dotted version", text));
    return *version;
}

} // namespace

tasks::Task<> FsmCheckForceUpdate::OnEnter() {
    co_await CheckVersion();
    if (!_needForceUpdate)
        _machine->ChangeState<FsmCheckVersion>();
}

tasks::Task<> FsmCheckForceUpdate::CheckVersion() {
    if (Context().PlayMode() != assets::EPlayMode::HostPlayMode) {
        base::Log::Info("编辑器模拟运行，无需请求强更版本文件");
        co_return;
    }
    web::WebRequest request = web::WebRequest::Get(
        HttpHelper::GetHostServerVersionPath("FORCE_UPDATE_VERSION.txt"), web::BodyMode::Memory);
    tasks::CancellationSource timeout;
    timeout.CancelAfter(3);
    base::Log::Info("发起获取版本请求");
    std::string failure;
    try {
        co_await request.Send(timeout.Token());
    } catch (const tasks::CancelledError& cancelled) {
        // Any other cancellation means the world is going away: nothing of this state may be touched.
        if (cancelled.Token() != timeout.Token())
            throw;
        base::Log::Info("获取版本文件失败! 或者无需强更");
        // Whatever arrived by then is a fragment: a cut "1.1.17" would read as "1.1".
        failure = "no complete answer within 3 seconds";
    } catch (const web::WebRequestError& error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        base::Log::Warning(fmt::format("强更版本文件获取失败，视为无需强更：{}", failure));
        co_return;
    }
    base::Log::Info("读取版本");
    std::string text(TrimVersionText(request.Text()));
    base::Log::Info(base::ShortPrefix(text));
    auto serverVersion = ParseDottedVersion(text);
    if (!serverVersion) {
        base::Log::Warning(
            fmt::format("强更版本文件不是版本号，视为无需强更：\"{}\"", base::ShortPrefix(text)));
        co_return;
    }
    // Equal versions force the update as well: the file names the oldest app that must be replaced.
    if (CompareDottedVersions(*serverVersion, AppVersion()) >= 0) {
        _needForceUpdate = true;
        PatchEventDefine::NeedVersionFoceUpdate::SendEventMessage();
    }
}

std::int32_t FsmCheckForceUpdate::GetTotalVersionNum(const std::string& versionString) const {
    auto version = ParseDottedVersion(versionString);
    if (!version)
        throw std::invalid_argument(fmt::format("\"{}\" is not a dotted version", versionString));
    // The total wraps like the 32-bit sum it always was.
    std::uint32_t total = 0;
    for (std::int32_t part : *version)
        total += static_cast<std::uint32_t>(part);
    return static_cast<std::int32_t>(total);
}

} // namespace zorvik
