#include "patch/server/HttpHelper.h"

#include "patch/server/PublicData.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/tasks/Cancellation.h"
#include "runtime/web/UrlEncoding.h"
#include "runtime/web/WebRequest.h"

namespace zorvik {

std::string HttpHelper::HttpHost = ZORVIK_HTTP_HOST;

namespace {

const char* PlatformFolder(engine::RuntimePlatform platform) {
    switch (platform) {
    case engine::RuntimePlatform::Android:
        return "/CDN/Android/";
    case engine::RuntimePlatform::IPhonePlayer:
        return "/CDN/IPhone/";
    case engine::RuntimePlatform::WebGLPlayer:
        return "/CDN/WebGL/";
    // Platforms without a case above share the PC folder, so "VERSION.txt" becomes HttpHost +
    // "/CDN/PC/DefaultPackage/Default/VERSION.txt".
    default:
        return "/CDN/PC/";
    }
}

} // namespace

std::string HttpHelper::GetHostServerVersionPath(const std::string& content) {
    return HttpHost + PlatformFolder(engine::Engine::Get().App().platform) +
           web::EncodeUrlPath(PublicData::PackageName) + "/" + web::EncodeUrlPath(PublicData::Channel) + "/" +
           web::EncodeUrlPath(content);
}

tasks::Task<std::optional<std::vector<std::uint8_t>>> HttpHelper::Request(std::string path) {
    web::WebRequest request = web::WebRequest::Get(path, web::BodyMode::Memory, RequestLimit);
    tasks::CancellationSource timeout;
    timeout.CancelAfter(3);
    base::Log::Info("发起请求" + path);
    try {
        co_await request.Send(timeout.Token());
    } catch (const tasks::CancelledError& cancelled) {
        if (cancelled.Token() == timeout.Token())
            base::Log::Info("Timeout!");
    }
    if (request.Result() == web::WebResult::Success)
        co_return request.Data();
    co_return std::nullopt;
}

} // namespace zorvik
