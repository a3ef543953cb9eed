// Runs the downloader the way the launcher does (an engine paced at 60 frames per second pumping it once per
// frame) over a list of files, for compare.sh and links.sh.
//   download_driver CACHE_DIR BASE_URL LIST [STREAMS [WAIT]]
// LIST: one "NAME SIZE SHA256" per line; STREAMS: HTTP/2 streams per connection (0 or not given: the
// downloader's default). With WAIT (seconds), the downloader is made and waits that long before it begins,
// as while the download box waits for the player; "preopen:WAIT" opens its connections meanwhile. Then it
// prints the seconds from Begin to the first byte received and to the download's end.
#include "runtime/assets/download/Downloader.h"
#include "runtime/engine/Engine.h"
#include "runtime/lifetime/Runtime.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    using namespace zorvik;
    using Clock = std::chrono::steady_clock;
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: download_driver CACHE_DIR BASE_URL LIST [STREAMS [[preopen:]WAIT]]\n");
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
    if (argc >= 5 && std::stoi(argv[4]) > 0)
        options.streamsPerConnection = std::stoi(argv[4]);
    std::optional<double> wait;
    bool preopen = false;
    if (argc == 6) {
        std::string value = argv[5];
        preopen = value.starts_with("preopen:");
        wait = std::stod(preopen ? value.substr(8) : value);
    }
    auto downloader = assets::download::Downloader::Create(std::move(files), options);
    std::string failure;
    downloader->SetErrorHook([&](std::string file, std::string error) { failure = file + ": " + error; });
    if (preopen)
        downloader->Preconnect();
    if (wait)
        std::this_thread::sleep_for(std::chrono::duration<double>(*wait));
    Clock::time_point begun = Clock::now();
    std::optional<Clock::time_point> firstByte;
    downloader->SetProgressHook([&](std::int32_t, std::int32_t, std::int64_t, std::int64_t doneBytes) {
        if (doneBytes > 0 && !firstByte)
            firstByte = Clock::now();
    });
    downloader->Begin();
    engine.AddSystem(engine::Engine::Phase::Update, [&] {
        if (downloader->IsDone())
            engine.Quit(downloader->Status() == assets::download::DownloadStatus::Succeeded ? 0 : 1);
    });
    int status = engine.Run();
    if (status != 0)
        std::fprintf(stderr, "download failed: %s\n", failure.c_str());
    auto seconds = [&](Clock::time_point at) { return std::chrono::duration<double>(at - begun).count(); };
    if (wait && status == 0)
        std::printf("%.3f %.3f\n", seconds(firstByte.value_or(Clock::now())), seconds(Clock::now()));
    return status;
}
