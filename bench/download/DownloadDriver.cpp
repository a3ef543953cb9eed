// Runs the downloader the way the launcher does (an engine paced at 60 frames per second pumping it once per
// frame) over a list of files, for compare.sh.
//   download_driver CACHE_DIR BASE_URL LIST [STREAMS]
// LIST: one "NAME SIZE SHA256" per line; STREAMS: HTTP/2 streams per connection (the downloader's default
// when not given).
#include "runtime/assets/download/Downloader.h"
#include "runtime/engine/Engine.h"
#include "runtime/lifetime/Runtime.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    using namespace zorvik;
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: download_driver CACHE_DIR BASE_URL LIST [STREAMS]\n");
        return 2;
    }
    std::vector<assets::download::DownloadFile> files;
    std::ifstream list(argv[3]);
    std::string name, sha256;
    std::int64_t size = 0;
    while (list >> name >> size >> sha256)
        files.push_back({std::string(argv[2]) + "/" + name, name, size, sha256});
    lifetime::Runtime runtime;
    engine::Engine& engine = runtime.Engine();
    engine.App().targetFrameRate = 60;
    assets::download::DownloaderOptions options;
    options.cacheDir = argv[1];
    if (argc == 5)
        options.streamsPerConnection = std::stoi(argv[4]);
    auto downloader = assets::download::Downloader::Create(std::move(files), options);
    std::string failure;
    downloader->SetErrorHook([&](std::string file, std::string error) { failure = file + ": " + error; });
    downloader->Begin();
    engine.AddSystem(engine::Engine::Phase::Update, [&] {
        if (downloader->IsDone())
            engine.Quit(downloader->Status() == assets::download::DownloadStatus::Succeeded ? 0 : 1);
    });
    int status = engine.Run();
    if (status != 0)
        std::fprintf(stderr, "download failed: %s\n", failure.c_str());
    return status;
}
