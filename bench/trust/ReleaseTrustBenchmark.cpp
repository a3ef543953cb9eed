// What the release check adds to a start: the floor read from the state file, the keys statement and the
// release statement parsed and their Ed25519 signatures checked, and the manifest hashed, for manifests of
// the sample's size up to 20,000 bundles.

#include "ContentBuilder.h"
#include "SigningKeys.h"
#include "runtime/assets/ReleaseTrustFile.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/assets/trust/KeysStatement.h"
#include "runtime/assets/trust/ReleaseStatement.h"
#include "runtime/assets/trust/ReleaseTrust.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

namespace zorvik {

namespace {

namespace fs = std::filesystem;
namespace trust = assets::trust;

// The folder is wiped and made inside the static's initializer, so this happens once per process
// and later calls return the same path with its files intact. The process id in the name keeps two
// runs at the same time apart.
fs::path Scratch() {
    static const fs::path folder = [] {
        auto path = fs::temp_directory_path() / fmt::format("zorvik-bench-trust-{}", ::getpid());
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// A manifest-sized text of `bundles` bundle entries (about 200 bytes each, as the content tool writes them).
std::string ManifestText(int bundles) {
    std::string json =
        R"({"format": 2, "package": "DefaultPackage", "packageVersion": "bench", "bundles": [)";
    for (int i = 0; i < bundles; ++i) {
        // The odd multiplier gives each index a different value modulo 2^64, so neither hashes nor
        // file names repeat. The text is padded to 64 hex digits, the length of a SHA-256, but is
        // no digest of any bundle: bundle 0 gets 64 zeros.
        std::string hash = fmt::format("{:064x}", static_cast<std::uint64_t>(i) * 0x9e3779b97f4a7c15ULL);
        json += fmt::format(
            R"({}{{"name": "b{}", "file": "b{}_{}.bundle", "size": {}, "sha256": "{}", "storage": "stream"}})",
            i ? "," : "", i, i, hash, 1000 + i, hash);
    }
    return json + "], \"assets\": []}";
}

// One signed release, built as a chain: the root key signs the keys statement, which lists the
// release key, and the release key signs the release statement, which holds the manifest's size
// and hash. Load runs as a member initializer, so both key files exist before the constructor's
// body reads them.
struct Release {
    fs::path root = Scratch() / "root" / "release.key";
    std::string keys;
    std::string statement;
    std::string manifest;
    std::string releaseKeyId;
    trust::Ed25519PublicKey rootKey = Load();

    static trust::Ed25519PublicKey Load() {
        // A pair is made only when its file is missing, so every Release in this process shares
        // the same two keys.
        for (const char* name : {"root", "release"})
            if (!fs::exists(Scratch() / name / "release.key") &&
                !content::GenerateKeyPair(Scratch() / name, content::KeyRole::Release))
                throw std::runtime_error("cannot make a key");
        return content::PublicKeyOf(Scratch() / "root" / "release.key").Value();
    }

    explicit Release(int bundles) : manifest(ManifestText(bundles)) {
        fs::path releaseKey = Scratch() / "release" / "release.key";
        trust::KeysStatement keysStatement{2, 4'000'000'000, {content::PublicKeyOf(releaseKey).Value()}};
        releaseKeyId = keysStatement.Keys.front().KeyId();
        keys = content::SignStatement(root, keysStatement.ToSignedText()).Value();
        trust::ReleaseStatement release;
        release.Package = "DefaultPackage";
        release.ResourceVersion = "1.0.3";
        release.PackageVersion = "bench";
        release.ReleaseNumber = 7;
        release.Expires = 4'000'000'000;
        release.ManifestSize = manifest.size();
        // The hash covers the exact bytes in the manifest member, so that text must not change
        // after this point.
        release.ManifestSha256 = assets::download::Sha256Hex(
            {reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()});
        release.Modules = {{"HotUpdate/Game.so", release.ManifestSha256}};
        statement = content::SignStatement(releaseKey, release.ToSignedText()).Value();
    }
};

void ReleaseCheckPerStart(benchmark::State& state) {
    Release release(static_cast<int>(state.range(0)));
    assets::ReleaseTrustFile floorFile(Scratch() / "state", "DefaultPackage");
    // The floor holds the same 2 and 7 that the statements were signed with, so the run covers a
    // start whose stored floor equals the release.
    trust::TrustFloor floor{2, {{release.releaseKeyId, 7}}};
    if (!floorFile.Save(floor))
        state.SkipWithError("cannot write the floor");
    // This is a view into release.manifest, not a copy, so release must outlive the loop.
    auto manifest =
        std::span(reinterpret_cast<const std::uint8_t*>(release.manifest.data()), release.manifest.size());
    for (auto _ : state) {
        // The read stays inside the loop because each start pays for it.
        auto stored = floorFile.Read();
        // No clock is read here: the constant lies below the statements' expiry of 4,000,000,000,
        // so the day of the run does not matter.
        trust::Freshness freshness{stored ? stored.Value() : trust::TrustFloor{}, 1'800'000'000};
        auto trusted = trust::CheckStatements(release.rootKey, release.keys, release.statement,
                                              "DefaultPackage", "bench", "", freshness);
        if (!trusted || !trust::CheckManifest(trusted->Release, manifest))
            state.SkipWithError("the release was refused");
        benchmark::DoNotOptimize(trusted);
    }
    state.counters["manifest_bytes"] = static_cast<double>(release.manifest.size());
}

} // namespace

// The argument is the bundle count: 20,000 entries of roughly 220 bytes make a manifest of about
// 4.4 MB.
BENCHMARK(ReleaseCheckPerStart)->Arg(10)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace zorvik

BENCHMARK_MAIN();
