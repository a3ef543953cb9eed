// The decrypting bundle read and the manifest load, each against the plain operation it is built on, with the
// ratios printed at the end of the run.

#include "patch/states/BundleStream.h"
#include "patch/states/FsmInitialize.h"
#include "runtime/assets/BundleReader.h"
#include "runtime/assets/CacheLock.h"
#include "runtime/assets/PackageManifest.h"
#include "runtime/assets/download/Sha256.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <memory>
#include <simdjson.h>
#include <unistd.h>

namespace zorvik {

namespace {

// 268,435,456 bytes. Keep it a multiple of 4096, which aligned_alloc needs, and of each chunk size
// given to DecryptingRead, whose last read would otherwise reach past the buffer.
constexpr std::size_t BundleSize = std::size_t{256} << 20;
constexpr std::size_t ManifestEntries = 100000;

// The initializer of the static runs once, so all callers share one folder. The process id in its
// name keeps runs at the same time apart; main deletes it at the end.
std::filesystem::path Scratch() {
    static const std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / fmt::format("zorvik-bench-assets-{}", ::getpid());
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// A 256 MiB "stream" bundle, read once so it sits in the page cache.
const std::filesystem::path& BundlePath() {
    // Made on the first call only. The benchmarks ask for the path before their timed loop, so
    // making the file is not measured.
    static const std::filesystem::path path = [] {
        auto file = Scratch() / "bench.bundle";
        std::vector<std::uint8_t> bytes(BundleSize);
        // Spreads the byte values by a multiplication and keeps bits 13 to 20 of the product: i =
        // 1 gives 187. The XOR with the key then makes it the encrypted form, from which the
        // reading stream gets the 187 back.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13) ^ BundleStream::KEY;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is read below.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), BundleSize);
        std::ifstream in(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        // Reads 256 blocks of 1 MiB; the next read finds no data and ends the loop.
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())))
            ;
        return file;
    }();
    return path;
}

// Writes one manifest for both manifest benchmarks, so that their times differ by the work done on
// the same bytes and can be compared.
const std::filesystem::path& ManifestPath() {
    static const std::filesystem::path path = [] {
        assets::PackageManifest manifest;
        manifest.PackageName = "DefaultPackage";
        manifest.PackageVersion = "bench";
        for (std::uint32_t i = 0; i < ManifestEntries; ++i) {
            // The product has at most 16 hex digits and is padded with zeros to the 64 of a
            // SHA-256. The factor is odd, so no two entries get the same hash; i = 1 gives 48
            // zeros and then 9e3779b97f4a7c15.
            std::string hash = fmt::format("{:064x}", std::uint64_t{i} * 0x9e3779b97f4a7c15ULL);
            std::string name = fmt::format("level_{:06}", i);
            manifest.AddBundle({name,
                                fmt::format("{}_{}.bundle", name, hash),
                                1000u + i,
                                hash,
                                assets::BundleStorage::Stream,
                                {}});
            // Carries the same number as the bundle added just before, which pairs each asset with
            // a bundle of its own.
            manifest.AddAsset(
                {fmt::format("Assets/Levels/level_{:06}/Prefab", i), assets::AssetKind::Template, i});
        }
        (void)manifest.Index();
        auto file = Scratch() / "manifest.json";
        std::ofstream(file, std::ios::binary) << manifest.ToJson();
        return file;
    }();
    return path;
}

// Page-aligned and touched, like memory that has been in use.
std::unique_ptr<std::uint8_t, decltype(&std::free)> Buffer(std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(std::aligned_alloc(4096, size));
    std::memset(bytes, 1, size);
    return {bytes, &std::free};
}

// The yardstick: PrintRatios divides this time by those of the other bundle benchmarks, and prints
// nothing without it.
void Memcpy(benchmark::State& state) {
    auto from = Buffer(BundleSize);
    auto to = Buffer(BundleSize);
    for (auto _ : state) {
        std::memcpy(to.get(), from.get(), BundleSize);
        // This and the next line make the copy count as used, so the compiler cannot drop it.
        benchmark::DoNotOptimize(to.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BundleSize));
}

// Works on one buffer throughout. Each pass undoes the one before, which does not matter here, as
// the cost does not depend on the values.
void XorInPlaceMemory(benchmark::State& state) {
    auto bytes = Buffer(BundleSize);
    for (auto _ : state) {
        XorInPlace({bytes.get(), BundleSize}, BundleStream::KEY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BundleSize));
}

// The package's read loop over a BundleStream: `chunk` bytes per Read, into the bundle's memory.
void DecryptingRead(benchmark::State& state) {
    auto chunk = static_cast<std::int32_t>(state.range(0));
    auto bytes = Buffer(BundleSize);
    std::span<std::uint8_t> all(bytes.get(), BundleSize);
    FsmInitialize::GameDecryptionServices services;
    const std::string path = BundlePath().string();
    for (auto _ : state) {
        // A new stream for each iteration starts at the beginning of the file again, so opening it
        // is part of the measured time. The target buffer, by contrast, is allocated once outside
        // the loop.
        auto stream = services.LoadFromStream({"bench", path});
        for (std::size_t done = 0; done < BundleSize;)
            done += static_cast<std::size_t>(
                stream->Read(all.subspan(done, static_cast<std::size_t>(chunk)), 0, chunk));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BundleSize));
}

// The whole of the package's bundle read (size check, stream, allocation of the bundle's bytes).
void ReadBundleBytes(benchmark::State& state) {
    FsmInitialize::GameDecryptionServices services;
    const std::string hash(64, '0');
    // The size given has to be that of the file on disk, or the size check turns the bundle down.
    assets::BundleInfo bundle{"bench", "bench.bundle", BundleSize, hash, assets::BundleStorage::Stream, {}};
    const std::filesystem::path& path = BundlePath();
    for (auto _ : state) {
        auto bytes = assets::ReadBundleBytes(bundle, path, &services);
        if (!bytes.Ok())
            state.SkipWithError(bytes.Error().c_str());
        benchmark::DoNotOptimize(bytes->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BundleSize));
}

// The lower bound for ManifestLoad: reads and parses the same file but builds nothing from it.
void PlainManifestParse(benchmark::State& state) {
    // Reused over the iterations, so its internal buffers are allocated once and hardly count.
    simdjson::dom::parser parser;
    const std::string path = ManifestPath().string();
    for (auto _ : state) {
        // Created anew each time so that reading the file is timed, as it is in ManifestLoad.
        simdjson::padded_string json;
        if (simdjson::padded_string::load(path).get(json))
            state.SkipWithError("cannot load");
        simdjson::dom::element document;
        if (parser.parse(json).get(document))
            state.SkipWithError("cannot parse");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(ManifestPath())));
}

void ManifestLoad(benchmark::State& state) {
    const std::filesystem::path& path = ManifestPath();
    for (auto _ : state) {
        auto manifest = assets::PackageManifest::Load(path);
        if (!manifest.Ok())
            state.SkipWithError(manifest.Error().c_str());
        benchmark::DoNotOptimize(manifest->Bundles.data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(ManifestPath())));
}

// What host mode adds to every start: taking the package's cache lock (open and flock of the lock file),
// and the first-read SHA-256 of each cached bundle the start reads.
void CacheLockTaken(benchmark::State& state) {
    for (auto _ : state) {
        // Destroyed at the end of each iteration, so giving the lock up is timed too and the next
        // iteration starts without it.
        assets::CacheLock lock(Scratch() / ".lock");
        benchmark::DoNotOptimize(lock.TryAcquire().Ok());
    }
}

void FirstReadHash(benchmark::State& state) {
    // One repeated value is enough, since the time of SHA-256 depends on the length and not on the
    // content.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)), 0x5a);
    for (auto _ : state)
        benchmark::DoNotOptimize(assets::download::Sha256Hex(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(CacheLockTaken)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FirstReadHash)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();
// UseRealTime adds "/real_time" to the name and Arg adds its number, as in
// "DecryptingRead/1048576/real_time". PrintRatios looks the times up by these full names, so a
// change here has to be made there as well.
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(XorInPlaceMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecryptingRead)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadBundleBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainManifestParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ManifestLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints as usual, then stores the plain runs and leaves out aggregates such as mean and
    // median. The adjusted time is in the benchmark's own unit, so dividing by 1e3 gives seconds
    // only for those in milliseconds, as all that PrintRatios reads are. A name that is repeated
    // keeps its last time.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                Seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;
    }
    std::map<std::string, double> Seconds;
};

void PrintRatios(const RatioReporter& reporter) {
    // A benchmark that did not run, for example because of a filter, counts as 0 seconds.
    auto seconds = [&](const std::string& name) {
        auto found = reporter.Seconds.find(name);
        return found == reporter.Seconds.end() ? 0.0 : found->second;
    };
    // Decimal gigabytes: 268,435,456 bytes in 0.02 s are 13.4 GB/s.
    auto rate = [&](const std::string& name) { return BundleSize / seconds(name) / 1e9; };
    double memcpyTime = seconds("Memcpy/real_time");
    if (memcpyTime <= 0)
        return;
    fmt::print("\nmemcpy of 256 MiB: {:.1f} GB/s\n", rate("Memcpy/real_time"));
    // Times are divided memcpy first, so higher is better: 20 ms for memcpy and 25 ms for the XOR
    // give 0.80x, just at the goal.
    fmt::print("in-place XOR: {:.2f}x memcpy ({:.1f} GB/s; goal >= 0.8x)\n",
               memcpyTime / seconds("XorInPlaceMemory/real_time"), rate("XorInPlaceMemory/real_time"));
    for (const char* name :
         {"DecryptingRead/1024/real_time", "DecryptingRead/1048576/real_time", "ReadBundleBytes/real_time"})
        fmt::print("{}: {:.2f}x memcpy ({:.1f} GB/s)\n", name, memcpyTime / seconds(name), rate(name));
    fmt::print("goal: the 1024-byte-buffer read >= 2.5 GB/s\n");
    // Here the plain parse is the yardstick: 10 ms against 20 ms for the load gives 0.50x. The
    // size comes from the file itself, which must still exist.
    fmt::print("manifest load ({} entries, {:.1f} MB): {:.2f}x the plain simdjson parse (goal >= 0.5x)\n",
               ManifestEntries, std::filesystem::file_size(ManifestPath()) / 1e6,
               seconds("PlainManifestParse/real_time") / seconds("ManifestLoad/real_time"));
}

} // namespace

} // namespace zorvik

int main(int argc, char** argv) {
    using namespace zorvik;
    // Takes the library's own flags out of the arguments, and so has to precede the run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    // Only after PrintRatios, which still asks for the manifest's size.
    std::filesystem::remove_all(Scratch());
    benchmark::Shutdown();
    return 0;
}
