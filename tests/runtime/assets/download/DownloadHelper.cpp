// Downloads the files named on its command line into a cache folder, the way the launcher does (an engine
// pumping the downloader once per frame), so that a test can kill it at a chosen moment.
//   download_helper CACHE_DIR (URL NAME SIZE SHA256)...
#include "runtime/assets/download/Downloader.h"
#include "runtime/lifetime/Runtime.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    using namespace zorvik;
    if (argc < 2 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr, "usage: download_helper CACHE_DIR (URL NAME SIZE SHA256)...\n");
        return 2;
    }
    std::vector<assets::download::DownloadFile> files;
    for (int i = 2; i < argc; i += 4)
        files.push_back({argv[i], argv[i + 1], std::stoll(argv[i + 2]), argv[i + 3]});
    lifetime::Runtime runtime;
    engine::Engine& engine = runtime.Engine();
    assets::download::DownloaderOptions options;
    options.cacheDir = argv[1];
    options.stallTimeoutSeconds = 10;
    auto downloader = assets::download::Downloader::Create(std::move(files), options);
    std::string failure;
    downloader->SetErrorHook([&](std::string name, std::string error) { failure = name + ": " + error; });
    downloader->Begin();
    while (!downloader->IsDone()) {
        engine.Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!failure.empty())
        std::fprintf(stderr, "%s\n", failure.c_str());
    return downloader->Status() == assets::download::DownloadStatus::Succeeded ? 0 : 1;
}
