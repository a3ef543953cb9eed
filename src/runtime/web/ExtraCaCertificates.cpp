#include "runtime/web/ExtraCaCertificates.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace zorvik::web {

namespace {

std::mutex mutex;
// The system's bundle followed by the extra certificates, as libcurl takes them in memory; empty when none
// are loaded.
std::string bundle;

std::optional<std::string> ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return text;
}

// The CA file libcurl was built to use; in-memory certificates replace it, so they must carry it too. The
// build's CA folder, if it has one, stays in use either way.
std::string SystemBundle() {
    CURL* easy = curl_easy_init();
    char* path = nullptr;
    if (easy)
        curl_easy_getinfo(easy, CURLINFO_CAINFO, &path);
    std::string text = path ? ReadText(path).value_or("") : "";
    curl_easy_cleanup(easy);
    return text;
}

} // namespace

base::Status ExtraCaCertificates::Load(const std::filesystem::path& file) {
    auto extra = ReadText(file);
    if (!extra)
        return base::Status::Fail(fmt::format("cannot read the CA certificates in {}", file.string()));
    if (extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        return base::Status::Fail(fmt::format("{} holds no PEM certificate", file.string()));
    std::string combined = SystemBundle() + "\n" + *extra;
    std::lock_guard lock(mutex);
    bundle = std::move(combined);
    return {};
}

void ExtraCaCertificates::Clear() {
    std::lock_guard lock(mutex);
    bundle.clear();
}

void ExtraCaCertificates::ApplyTo(void* easy) {
    std::lock_guard lock(mutex);
    if (bundle.empty())
        return;
    curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
    curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_CAINFO_BLOB, &blob);
}

} // namespace zorvik::web
