#include "patch/states/FsmCheckVersion.h"

#include "patch/messages/PatchEventDefine.h"
#include "patch/server/HttpHelper.h"
#include "patch/server/PublicData.h"
#include "patch/states/FsmInitialize.h"
#include "patch/states/VersionText.h"
#include "runtime/base/Log.h"
#include "runtime/base/LogText.h"
#include "runtime/engine/Engine.h"
#include "runtime/tasks/Cancellation.h"
#include "runtime/web/WebRequest.h"

#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <sstream>

namespace zorvik {

namespace {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return text.str();
}

// The resource version names the package's folder on the server, so without it the flow cannot go on; the
// box lets the user retry, which runs the checks again.
void ReportNoVersion() {
    base::Log::Warning("资源版本获取失败");
    PatchEventDefine::PackageVersionUpdateFailed::SendEventMessage();
}

// Stores a usable version; a text that cannot name the package's folder is a failure like a failed fetch,
// and the retry reads the file again.
bool StoreVersion(std::string_view text) {
    std::string version(TrimVersionText(text));
    if (auto fault = ResourceVersionFault(version)) {
        base::Log::Error(
            fmt::format("资源版本不能用作文件夹名：\"{}\" {}", base::ShortPrefix(version), *fault));
        ReportNoVersion();
        return false;
    }
    PublicData::Version = std::move(version);
    return true;
}

} // namespace

tasks::Task<> FsmCheckVersion::OnEnter() {
    bool stored = co_await CheckVersion();
    if (stored)
        _machine->ChangeState<FsmInitialize>();
}

tasks::Task<bool> FsmCheckVersion::CheckVersion() {
    if (Context().PlayMode() != assets::EPlayMode::HostPlayMode) {
        base::Log::Info("编辑器模拟运行，无需请求版本文件");
        // Joined as a relative name, so that an unset folder reads beside the program, never at the root.
        std::filesystem::path path = engine::Engine::Get().App().builtinFilesPath /
                                     std::filesystem::path(VersionFileName).relative_path();
        auto text = ReadWholeFile(path);
        if (!text) {
            base::Log::Error(fmt::format("读取内置版本文件失败：{}", path.string()));
            ReportNoVersion();
            co_return false;
        }
        co_return StoreVersion(*text);
    }
    web::WebRequest request =
        web::WebRequest::Get(HttpHelper::GetHostServerVersionPath("VERSION.txt"), web::BodyMode::Memory);
    tasks::CancellationSource timeout;
    timeout.CancelAfter(3);
    base::Log::Info("发起获取版本请求");
    bool failed = false;
    try {
        co_await request.Send(timeout.Token());
    } catch (const tasks::CancelledError& cancelled) {
        // Any other cancellation means the world is going away: nothing of this state may be touched.
        if (cancelled.Token() != timeout.Token())
            throw;
        base::Log::Info("获取版本文件失败!");
        failed = true;
    } catch (const web::WebRequestError& error) {
        base::Log::Error(error.what());
        failed = true;
    }
    if (failed) {
        ReportNoVersion();
        co_return false;
    }
    base::Log::Info("读取版本");
    base::Log::Info(base::ShortPrefix(TrimVersionText(request.Text())));
    co_return StoreVersion(request.Text());
}

} // namespace zorvik
