/*
 * Checks that connections opened ahead of a download, by HEAD requests, are the ones its GET
 * requests then use, and that opening them has no other effect. The tests build a Downloader on a
 * temporary cache, call Preconnect, and in most cases call Begin and step the world until the
 * download ends. The FaultServer's record of methods and client ports then shows which request
 * went over which connection. Further cases cover a Begin that comes early, one that does not come
 * at all, and a server that is not there.
 */
#include "DownloadTesting.h"
#include "FaultServer.h"
#include "runtime/assets/download/Downloader.h"
#include "runtime/web/ExtraCaCertificates.h"
#include "runtime/web/TestServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace zorvik {

namespace {

using assets::download::Downloader;
using assets::download::DownloadFile;
using assets::download::DownloadStatus;
using download_testing::Content;
using download_testing::Entry;
using download_testing::FaultServer;
using download_testing::FilesIn;
using testing::HasSubstr;

// The connections (client ports) that carried requests of `method`.
std::set<int> PortsOf(const std::vector<FaultServer::Visit>& visits, const std::string& method) {
    // Requests that share a connection share a port, so the size of the set is the number of
    // connections, not of requests.
    std::set<int> ports;
    for (const auto& visit : visits)
        if (visit.method == method)
            ports.insert(visit.clientPort);
    return ports;
}

// Waits, on real sockets, until `count` requests that open connections ahead are answered; false after 30 s.
bool WaitForPreconnects(const Downloader& downloader, int count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (downloader.PreconnectsAnswered() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Holds the world that drives a download, its cache folder, and the errors reported through the
// hook. The hook keeps a pointer to the fixture, so a downloader from Make must not report errors
// after the fixture is gone.
class PreconnectTest : public testing::Test {
protected:
    std::shared_ptr<Downloader> Make(std::vector<DownloadFile> files) {
        assets::download::DownloaderOptions options;
        options.cacheDir = cache.Path();
        auto downloader = Downloader::Create(std::move(files), options);
        downloader->SetErrorHook([this](std::string file, std::string error) {
            errors.push_back(std::move(file) + ": " + std::move(error));
        });
        return downloader;
    }

    // Stricter than looking for finished files: an empty subfolder counts as a change too. The
    // cache folder itself must exist, or is_empty throws.
    [[nodiscard]] bool CacheUntouched() const { return std::filesystem::is_empty(cache.Path()); }

    testing_support::World world;
    testing_support::TempFolder cache;
    std::vector<std::string> errors;
};

// A certificate for 127.0.0.1 that vouches for itself, trusted as an extra CA while the object lives.
class TrustedCertificate {
public:
    TrustedCertificate() {
        std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                              "-days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                              identity.key.string() + " -out " + identity.certificate.string() +
                              " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        EXPECT_TRUE(web::ExtraCaCertificates::Load(identity.certificate));
    }
    ~TrustedCertificate() { web::ExtraCaCertificates::Clear(); }
    TrustedCertificate(const TrustedCertificate&) = delete;
    TrustedCertificate& operator=(const TrustedCertificate&) = delete;

    // Must be declared before `identity`, whose paths are built from it; both are ready when the
    // constructor's body runs.
    testing_support::TempFolder folder;
    FaultServer::TlsIdentity identity{folder.Path() / "peer.pem", folder.Path() / "peer.key"};
};

// One row of the reuse test: the server's kind and limits, the number of files, and what is
// expected of the connections.
struct ReuseCase {
    const char* name;
    bool tls;
    int files;
    // Answers a connection carries before the server closes it.
    std::size_t requestsPerConnection;
    // The connections opened before Begin (at most one per transfer under way at once).
    std::size_t preopened;
    // Whether the transfers ran on those and no other.
    bool reused;
};

TEST_F(PreconnectTest, TheTransfersRunOnTheConnectionsOpenedBeforeBegin) {
    // The TLS server speaks HTTP/1.1 only: the first answer says so, and each transfer gets a connection.
    const ReuseCase cases[] = {
        {"fewer files than transfers", false, 3, 100, 3, true},
        {"as many files as transfers", false, 10, 100, 10, true},
        {"more files than transfers", false, 14, 100, 10, true},
        {"a server that keeps no connection", false, 4, 1, 4, false},
        {"HTTPS without HTTP/2", true, 12, 100, 10, true},
    };
    // One certificate serves all the rows, and outlives the servers and downloaders made in the
    // loop.
    TrustedCertificate certificate;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(cache.Path());
        // remove_all deletes the folder as well as its contents, and CacheUntouched needs it to
        // exist.
        std::filesystem::create_directories(cache.Path());
        // Declared before the downloader, so the downloader is destroyed first and its server is
        // still there until then.
        FaultServer server(row.requestsPerConnection,
                           row.tls ? std::optional(certificate.identity) : std::nullopt);
        std::map<std::string, std::string> bodies;
        std::vector<DownloadFile> files;
        for (int i = 0; i < row.files; ++i) {
            std::string name = "f" + std::to_string(i);
            // Sizes and seeds differ from file to file, so two files swapped between connections
            // would show up in the comparison.
            bodies[name] = Content(3000 + i, 50 + i);
            server.Serve(name, bodies[name]);
            files.push_back(Entry(server.Url(name), name, bodies[name]));
        }
        auto downloader = Make(files);

        downloader->Preconnect();
        // Waiting for the answers makes sure the connections are open and idle at Begin; otherwise
        // the transfers might need others.
        ASSERT_TRUE(WaitForPreconnects(*downloader, static_cast<int>(row.preopened)));
        auto before = server.Visits();
        EXPECT_TRUE(CacheUntouched()) << "nothing is written before the player agrees";
        EXPECT_EQ(PortsOf(before, "GET").size(), 0u);
        std::set<int> preopened = PortsOf(before, "HEAD");
        // As many ports as answered requests means that no two of the HEADs shared a connection.
        EXPECT_EQ(preopened.size(), row.preopened);

        downloader->Begin();
        ASSERT_TRUE(download_testing::RunToEnd(world, *downloader));
        EXPECT_EQ(downloader->Status(), DownloadStatus::Succeeded);
        EXPECT_EQ(FilesIn(cache.Path()), bodies);

        auto visits = server.Visits();
        std::set<int> fetching = PortsOf(visits, "GET");
        EXPECT_EQ(PortsOf(visits, "HEAD"), preopened) << "no request opens connections after Begin";
        // A subset is enough: with 14 files on 10 connections some carry several GETs, and one
        // left idle is no failure. std::includes needs sorted input, which the sets give.
        bool onPreopened =
            std::includes(preopened.begin(), preopened.end(), fetching.begin(), fetching.end());
        EXPECT_EQ(onPreopened, row.reused) << "the transfers ran on " << fetching.size() << " connections";
        if (!row.reused) {
            // The HEAD used up the one answer each connection was allowed, so 4 files need 4
            // further connections.
            EXPECT_EQ(fetching.size(), static_cast<std::size_t>(row.files)) << "a new connection for each";
        }
    }
}

// A player quicker than the handshakes: the requests still under way go on beside the transfers.
TEST_F(PreconnectTest, RequestsStillUnderWayAtBeginFinishBesideTheTransfers) {
    FaultServer server(100);
    std::map<std::string, std::string> bodies;
    std::vector<DownloadFile> files;
    for (int i = 0; i < 3; ++i) {
        std::string name = "f" + std::to_string(i);
        bodies[name] = Content(2000, 20 + i);
        server.Serve(name, bodies[name]);
        files.push_back(Entry(server.Url(name), name, bodies[name]));
    }
    // The three HEADs wait at the server for a fourth request: the download's first.
    server.HoldUntilInFlight(4, 30);
    auto downloader = Make(files);
    downloader->Preconnect();
    // The hold needs four requests and only three are made before Begin, so no HEAD can have been
    // answered yet.
    EXPECT_EQ(downloader->PreconnectsAnswered(), 0);

    downloader->Begin();
    ASSERT_TRUE(download_testing::RunToEnd(world, *downloader));
    EXPECT_EQ(downloader->Status(), DownloadStatus::Succeeded);
    EXPECT_EQ(FilesIn(cache.Path()), bodies);
    auto visits = server.Visits();
    // Three of each: the HEADs under way were neither dropped nor repeated, and no file was
    // fetched twice.
    EXPECT_EQ(std::count_if(visits.begin(), visits.end(), [](auto& v) { return v.method == "HEAD"; }), 3);
    EXPECT_EQ(std::count_if(visits.begin(), visits.end(), [](auto& v) { return v.method == "GET"; }), 3);
}

// The player may close the box, or the server may be gone: the connections opened ahead cost nothing else.
TEST_F(PreconnectTest, APlayerWhoNeverAgreesLeavesNothingBehind) {
    FaultServer server;
    std::vector<DownloadFile> files;
    for (int i = 0; i < 3; ++i) {
        std::string name = "f" + std::to_string(i);
        std::string body = Content(2000, i);
        server.Serve(name, body);
        files.push_back(Entry(server.Url(name), name, body));
    }
    auto downloader = Make(files);
    downloader->Preconnect();
    ASSERT_TRUE(WaitForPreconnects(*downloader, 3));
    // A few frames give the downloader the chance to do something unasked before it is destroyed.
    for (int frame = 0; frame < 10; ++frame)
        world.Step(1.0 / 60);
    // Destroyed before the checks, so that anything written or reported on the way out is caught
    // too.
    downloader.reset();

    EXPECT_TRUE(CacheUntouched());
    EXPECT_TRUE(errors.empty());
    for (const auto& visit : server.Visits())
        EXPECT_EQ(visit.method, "HEAD") << visit.name;
}

TEST_F(PreconnectTest, APreopenAgainstADeadServerLeavesTheDownloadItsUsualError) {
    // The same download runs without and with Preconnect, and both passes must meet the same
    // expectations.
    for (bool preconnect : {false, true}) {
        SCOPED_TRACE(preconnect ? "opened ahead" : "not opened ahead");
        // The fixture lives through both passes, so the first one's error must not count in the
        // second.
        errors.clear();
        std::filesystem::remove_all(cache.Path());
        std::filesystem::create_directories(cache.Path());
        std::string host = testing_support::DeadHost();
        auto downloader = Make({Entry("http://" + host + "/f0", "f0", Content(1000, 0))});
        if (preconnect)
            downloader->Preconnect();
        for (int frame = 0; frame < 10; ++frame)
            world.Step(1.0 / 60);
        EXPECT_EQ(downloader->PreconnectsAnswered(), 0);
        EXPECT_TRUE(CacheUntouched());

        downloader->Begin();
        ASSERT_TRUE(download_testing::RunToEnd(world, *downloader));
        EXPECT_EQ(downloader->Status(), DownloadStatus::Failed);
        // Exactly one error, from the download itself: the failed attempt to connect ahead must
        // not add its own.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors.front(), HasSubstr("f0: Failed to connect to 127.0.0.1"));
        EXPECT_TRUE(FilesIn(cache.Path()).empty());
    }
}

} // namespace

} // namespace zorvik
