// The launcher as users run it (headless, --yes) against the sample content on loopback, with the cache or
// the server at fault: what it heals by itself, and what it says when it cannot.
#include "BuildTreeKeys.h"
#include "ProgramRun.h"
#include "SigningKeys.h"
#include "runtime/assets/ContentFixture.h"
#include "runtime/assets/ContentLimits.h"
#include "runtime/assets/trust/ReleaseStatement.h"
#include "runtime/assets/trust/SignedStatement.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>

namespace zorvik {

namespace {

using testing_support::ProgramRun;
using testing_support::RunProgram;
namespace fs = std::filesystem;

// What a test sends for a request, as it goes on the wire (status line, headers, body); nothing leaves the
// request to the content's files.
using Answer = std::function<std::optional<std::string>(const std::string& path, const std::string& range)>;

std::string Head(int status, std::size_t length, const std::string& extra = "") {
    return fmt::format("HTTP/1.1 {} X\r\nContent-Length: {}\r\nConnection: close\r\n{}\r\n", status, length,
                       extra);
}

// An HTTP server on 127.0.0.1 that answers one request per connection with raw bytes: the files under a
// folder, or what the test's answer writes, so that a test sends exactly the headers it means (a library
// server would apply ranges on top of them).
class RawServer {
public:
    explicit RawServer(fs::path root) : _root(std::move(root)) {
        _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_socket, 64) != 0 ||
            ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        _port = ntohs(address.sin_port);
        _accepting = std::thread([this] { Accept(); });
    }
    ~RawServer() {
        _stopping = true;
        _accepting.join();
        for (auto& connection : _connections)
            connection.join();
        ::close(_socket);
    }

    [[nodiscard]] int Port() const { return _port; }
    void AnswerWith(Answer answer) {
        std::lock_guard lock(_mutex);
        _answer = std::move(answer);
    }
    // The Range header of each request for a file `name` ("" when none), in order.
    std::vector<std::string> RangesOf(const std::string& name) {
        std::lock_guard lock(_mutex);
        std::vector<std::string> ranges;
        for (const auto& [path, range] : _requests)
            if (path.ends_with("/" + name))
                ranges.push_back(range);
        return ranges;
    }

private:
    void Accept() {
        while (!_stopping) {
            pollfd ready{_socket, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            int connection = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
                _connections.emplace_back([this, connection] { Serve(connection); });
        }
    }

    void Serve(int connection) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        std::size_t pathAt = request.find(' ') + 1;
        // A client may open a connection and leave it unused (one opened ahead of a download, say).
        if (request.find("\r\n\r\n") == std::string::npos || pathAt == 0) {
            ::close(connection);
            return;
        }
        std::string method = request.substr(0, pathAt - 1);
        std::string path = request.substr(pathAt, request.find(' ', pathAt) - pathAt);
        path = path.substr(0, path.find('?'));
        std::string range;
        if (std::size_t at = request.find("\r\nRange: "); at != std::string::npos)
            range = request.substr(at + 9, request.find("\r\n", at + 9) - at - 9);
        std::optional<std::string> answer;
        std::error_code error;
        if (method == "HEAD") {
            // Not one of the requests the tests look at: those fetch files.
            answer = Head(fs::is_regular_file(_root / path.substr(1), error) ? 200 : 404, 0);
        } else {
            std::lock_guard lock(_mutex);
            _requests.emplace_back(path, range);
            if (_answer)
                answer = _answer(path, range);
        }
        if (!answer) {
            if (fs::is_regular_file(_root / path.substr(1), error)) {
                std::string body = testing_support::ReadText(_root / path.substr(1));
                answer = Head(200, body.size()) + body;
            } else {
                answer = Head(404, 0);
            }
        }
        for (std::size_t sent = 0; sent < answer->size();) {
            ssize_t wrote = ::send(connection, answer->data() + sent, answer->size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                break;
            sent += static_cast<std::size_t>(wrote);
        }
        ::shutdown(connection, SHUT_WR);
        while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(connection);
    }

    fs::path _root;
    int _socket = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _accepting;
    std::vector<std::thread> _connections;
    std::mutex _mutex;
    Answer _answer;
    std::vector<std::pair<std::string, std::string>> _requests;
};

class LauncherFaultTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        _content = new testing_support::TempFolder();
        ProgramRun build = RunProgram(ZORVIK_CONTENT_TOOL, {"build", SAMPLE_CONTENT_SOURCE, Out().string()});
        ASSERT_EQ(build.status, 0) << build.err;
    }
    static void TearDownTestSuite() { delete std::exchange(_content, nullptr); }

    static fs::path Out() { return _content->Path() / "out"; }
    static fs::path Remote() { return Out() / "server/CDN/PC/DefaultPackage/Default/1.1.7"; }
    // The file name of the one bundle that only the server has (the sample's code).
    static std::string ServerBundle() {
        for (const auto& entry : fs::directory_iterator(Remote()))
            if (std::string name = entry.path().filename().string(); name.starts_with("code_"))
                return name;
        return {};
    }
    static std::string ServerBundleBytes() { return testing_support::ReadText(Remote() / ServerBundle()); }

    fs::path Package() const { return _folder / "cache/DefaultPackage"; }

    ProgramRun Launch(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--headless", "--yes",
                                         "--host",     fmt::format("127.0.0.1:{}", _server.Port()),
                                         "--cache",    (_folder / "cache").string(),
                                         "--state",    (_folder / "state").string(),
                                         "--builtin",  (Out() / "builtin").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(ZORVIK_LAUNCHER, args);
    }

    static testing_support::TempFolder* _content;
    testing_support::TempFolder _folder;
    RawServer _server{Out() / "server"};
};

testing_support::TempFolder* LauncherFaultTest::_content = nullptr;

// Content with a server-only bundle of `size` random bytes beside the sample's, built into `out`.
void BuildWithLargeBundle(const fs::path& source, const fs::path& out, std::size_t size) {
    fs::copy(SAMPLE_CONTENT_SOURCE, source, fs::copy_options::recursive);
    std::string bytes(size, '\0');
    std::uint64_t state = 88172645463325252ull;
    for (char& c : bytes) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = static_cast<char>(state);
    }
    testing_support::WriteText(source / "large.bin", bytes);
    std::string content = testing_support::ReadText(source / "content.json");
    content.insert(content.rfind(']'), R"(, {"name": "large", "storage": "plain", "builtin": false,
        "assets": [{"location": "Large", "kind": "raw", "file": "large.bin"}]})");
    testing_support::WriteText(source / "content.json", content);
    ProgramRun build = RunProgram(ZORVIK_CONTENT_TOOL, {"build", source.string(), out.string()});
    ASSERT_EQ(build.status, 0) << build.err;
}

// The megabytes of each progress line ("1.5MB/4.0MB") that `out` shows.
std::vector<double> ProgressShown(const std::string& out) {
    std::vector<double> shown;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (double done = 0, total = 0; std::sscanf(line.c_str(), "%lfMB/%lfMB", &done, &total) == 2)
            shown.push_back(done);
    return shown;
}

// The last log line before the box `box` (stdout and stderr are read apart, and the box is shown right
// after the line that explains it, so that line is the last of stderr).
std::string LastLogLine(const std::string& err) {
    std::string trimmed = err.substr(0, err.find_last_not_of('\n') + 1);
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

class LauncherFullDiskTest : public LauncherFaultTest {
protected:
    void SetUp() override {
        fs::create_directories(Package());
        if (::mount("tmpfs", Package().c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the full-disk case needs root and mount rights";
        _mounted = true;
    }
    void TearDown() override {
        if (_mounted)
            ::umount2(Package().c_str(), MNT_DETACH);
    }
    bool _mounted = false;
};

// A bundle of 4 MiB into a cache that holds 1 MiB: the bar never shows bytes the disk refused, and the line
// before the failure box says the disk is full.
TEST_F(LauncherFullDiskTest, TheBarCountsWhatReachedTheDiskAndTheLogSaysItIsFull) {
    fs::path out = _folder / "large-out";
    ASSERT_NO_FATAL_FAILURE(BuildWithLargeBundle(_folder / "large-source", out, 4 << 20));
    RawServer server(out / "server");
    ProgramRun run = RunProgram(ZORVIK_LAUNCHER,
                                {"--headless", "--yes", "--host", fmt::format("127.0.0.1:{}", server.Port()),
                                 "--cache", (_folder / "cache").string(), "--state",
                                 (_folder / "state").string(), "--builtin", (out / "builtin").string()});
    EXPECT_EQ(run.status, 3) << run.out << run.err;
    EXPECT_NE(run.out.find("下载文件失败"), std::string::npos) << run.out;
    for (double shown : ProgressShown(run.out))
        EXPECT_LE(shown, 1.0) << run.out;
    EXPECT_NE(LastLogLine(run.err).find("the disk is full at " + (Package() / "bundles/.incoming").string()),
              std::string::npos)
        << run.err;
}

// An entry of the wrong kind where the cache expects one of its own.
struct ForeignCase {
    const char* name;
    // Relative to the package's cache folder; "BUNDLE" and "MANIFEST" stand for the names of the server-only
    // bundle and of the manifest.
    const char* path;
    enum Kind { Folder, File, LinkOut } kind;
};

class LauncherForeignEntryTest : public LauncherFaultTest,
                                 public ::testing::WithParamInterface<ForeignCase> {};

// Whatever stands there, the start removes it under the cache lock, says so, and goes on to the game; a
// link goes itself, and what it points to outside the cache stays.
TEST_P(LauncherForeignEntryTest, IsRemovedWithAWarningAndTheStartGoesOn) {
    std::string relative = GetParam().path;
    std::string version = testing_support::ReadText(Remote() / "DefaultPackage.version");
    for (auto [word, name] :
         {std::pair{"BUNDLE", ServerBundle()}, std::pair{"MANIFEST", "DefaultPackage_" + version + ".json"}})
        if (std::size_t at = relative.find(word); at != std::string::npos)
            relative.replace(at, std::string_view(word).size(), name);
    fs::path foreign = Package() / relative;
    fs::path outside = _folder / "outside";
    testing_support::WriteText(outside / "kept.txt", "not the cache's");
    fs::create_directories(foreign.parent_path());
    switch (GetParam().kind) {
    case ForeignCase::Folder:
        testing_support::WriteText(foreign / "inside.txt", "a user's file");
        fs::create_symlink(outside, foreign / "link");
        break;
    case ForeignCase::File:
        testing_support::WriteText(foreign, "a user's file");
        break;
    case ForeignCase::LinkOut:
        fs::create_symlink(outside / "kept.txt", foreign);
        break;
    }
    ProgramRun run = Launch();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("[warning] The package cache held "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(foreign.string() + ", where "), std::string::npos) << run.err;
    EXPECT_EQ(testing_support::ReadText(outside / "kept.txt"), "not the cache's");
    EXPECT_EQ(testing_support::ReadText(Package() / "bundles" / ServerBundle()), ServerBundleBytes());
    // The next start finds nothing to mend.
    ProgramRun again = Launch();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err.find("[warning]"), std::string::npos) << again.err;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LauncherForeignEntryTest,
    ::testing::Values(ForeignCase{"FolderAsBundle", "bundles/BUNDLE", ForeignCase::Folder},
                      ForeignCase{"FolderAsManifest", "manifests/MANIFEST", ForeignCase::Folder},
                      ForeignCase{"FolderAsSavedVersion", "PackageVersion.txt", ForeignCase::Folder},
                      ForeignCase{"FileAsIncoming", "bundles/.incoming", ForeignCase::File},
                      ForeignCase{"FileAsBundles", "bundles", ForeignCase::File},
                      ForeignCase{"FileAsTemp", "temp", ForeignCase::File},
                      ForeignCase{"LinkAsBundle", "bundles/BUNDLE", ForeignCase::LinkOut},
                      ForeignCase{"LinkAsBundles", "bundles", ForeignCase::LinkOut}),
    [](const auto& info) { return std::string(info.param.name); });

// A request without a range asks for the whole file: a part or an odd 2xx is no file. A forced update that a
// 299 "99.0.0" forced before is no update; a 206 "VERSION.txt" is no network.
TEST_F(LauncherFaultTest, OnlyA200IsTheFileARequestWithoutARangeAskedFor) {
    struct Case {
        const char* file;
        std::string answer;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"/FORCE_UPDATE_VERSION.txt", Head(299, 6) + "99.0.0", 0,
         "[warning] 强更版本文件获取失败，视为无需强更：HTTP/1.1 299 X: only 200 is a whole answer"},
        {"/VERSION.txt", Head(206, 5, "Content-Range: bytes 0-4/5\r\n") + "1.1.7", 3,
         "HTTP/1.1 206 X: only 200 is a whole answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        _server.AnswerWith([&](const std::string& path, const std::string&) -> std::optional<std::string> {
            return path.ends_with(c.file) ? std::optional(c.answer) : std::nullopt;
        });
        ProgramRun run = Launch();
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    }
}

// A cached code bundle of the right size but other bytes is found on its first read: the flow goes on to the
// home scene, but headless says the game's code did not load; the next start fetches the bundle and runs it.
TEST_F(LauncherFaultTest, HeadlessEndsWithItsOwnStatusWhenTheGamesCodeDidNotLoad) {
    std::string bytes = ServerBundleBytes();
    std::string damaged = bytes;
    damaged[damaged.size() / 2] ^= 0x5a;
    testing_support::WriteText(Package() / "bundles" / ServerBundle(), damaged);
    ProgramRun first = Launch();
    EXPECT_EQ(first.status, 5) << first.out << first.err;
    EXPECT_NE(first.err.find("is damaged"), std::string::npos) << first.err;
    EXPECT_NE(first.out.find("开始游戏！"), std::string::npos) << first.out;
    ProgramRun second = Launch();
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(testing_support::ReadText(Package() / "bundles" / ServerBundle()), bytes);
}

// Modules signed with a key the launcher was not built with are refused, every one of them: the flow goes on
// to the home scene as before, and headless says the game never started.
TEST_F(LauncherFaultTest, HeadlessEndsWithItsOwnStatusWhenEveryModuleIsRefused) {
    fs::path out = _folder / "foreign-out";
    ProgramRun keygen = RunProgram(ZORVIK_CONTENT_TOOL, {"keygen", (_folder / "foreign-key").string()});
    ASSERT_EQ(keygen.status, 0) << keygen.err;
    ProgramRun build =
        RunProgram(ZORVIK_CONTENT_TOOL, {"build", SAMPLE_CONTENT_SOURCE, out.string(), "--secret-key",
                                         (_folder / "foreign-key/signing.key").string()});
    ASSERT_EQ(build.status, 0) << build.err;
    RawServer server(out / "server");
    ProgramRun run = RunProgram(ZORVIK_LAUNCHER,
                                {"--headless", "--yes", "--host", fmt::format("127.0.0.1:{}", server.Port()),
                                 "--cache", (_folder / "cache").string(), "--state",
                                 (_folder / "state").string(), "--builtin", (out / "builtin").string()});
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    EXPECT_NE(run.err.find("模块签名校验失败"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("开始游戏！"), std::string::npos) << run.out;
}

// The server's text reaches the log escaped, bidirectional controls included, so it cannot show a line in
// another order than its bytes.
TEST_F(LauncherFaultTest, ServerTextShowsItsBidirectionalControlsEscaped) {
    std::string text = "9.9\xe2\x80\xae.1";
    _server.AnswerWith([&](const std::string& path, const std::string&) -> std::optional<std::string> {
        return path.ends_with("/FORCE_UPDATE_VERSION.txt") ? std::optional(Head(200, text.size()) + text)
                                                           : std::nullopt;
    });
    ProgramRun run = Launch();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("\"9.9\\xe2\\x80\\xae.1\""), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\xe2\x80\xae"), std::string::npos);
}

// The release statement of the sample content, re-signed with the build tree's release key after `change`.
std::string ResignedRelease(const fs::path& file,
                            const std::function<void(assets::trust::ReleaseStatement&)>& change) {
    auto envelope = assets::trust::SignedStatement::Parse(testing_support::ReadText(file));
    EXPECT_TRUE(envelope) << envelope.Error();
    auto release = assets::trust::ReleaseStatement::Parse(envelope->Signed);
    EXPECT_TRUE(release) << release.Error();
    change(*release);
    auto keys =
        content::BuildTreeKeys::Read(fs::path(ZORVIK_CONTENT_TOOL).parent_path() / "zorvik-content.keys");
    auto text = content::SignStatement(keys.Release, release->ToSignedText());
    EXPECT_TRUE(text) << text.Error();
    return text ? text.Value() : std::string();
}

// Mounts a tmpfs read-only at `folder`, with the folder `inside` made in it first (none when empty); false
// where mounts are not allowed.
bool MountReadOnly(const fs::path& folder, const std::string& inside) {
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
        return false;
    if (!inside.empty())
        fs::create_directories(folder / inside);
    return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// The boxes keep their texts ("…请检查网络状态" also when the network is not what failed); the line just
// before each says in plain words what did.
TEST_F(LauncherFaultTest, TheLineBeforeEachBoxNamesTheTrueCause) {
    std::string version = testing_support::ReadText(Remote() / "DefaultPackage.version");
    std::string releaseFile = "DefaultPackage_" + version + ".release.json";
    std::string oversizeRelease = ResignedRelease(Remote() / releaseFile, [](auto& release) {
        release.ManifestSize = assets::ManifestSizeLimit() + 1;
    });
    struct Case {
        const char* name;
        std::function<bool()> prepare;
        std::function<std::optional<std::string>(const std::string& path)> answer;
        const char* box;
        std::string line;
    };
    const Case cases[] = {
        {"a VERSION.txt of 5,000 bytes", [] { return true; },
         [](const std::string& path) -> std::optional<std::string> {
             if (!path.ends_with("/Default/VERSION.txt"))
                 return std::nullopt;
             return Head(200, 5000) + std::string(5000, '1');
         },
         "更新版本失败，请检查网络状态", "[warning] the network check's answer is larger than 4096 bytes: "},
        {"a release naming a manifest past the limit", [] { return true; },
         [&](const std::string& path) -> std::optional<std::string> {
             if (!path.ends_with("/" + releaseFile))
                 return std::nullopt;
             return Head(200, oversizeRelease.size()) + oversizeRelease;
         },
         "更新补丁清单失败，请检查网络状态",
         fmt::format("[warning] the server's manifest is larger than {} bytes", assets::ManifestSizeLimit())},
        {"a bundles folder that cannot be written",
         [&] { return MountReadOnly(Package() / "bundles", ".incoming"); },
         [](const std::string&) { return std::nullopt; }, "下载文件失败",
         "cannot be written (cannot create " + (Package() / "bundles/.incoming/").string()},
        {"a cache root that cannot be written", [&] { return MountReadOnly(_folder / "cache", ""); },
         [](const std::string&) { return std::nullopt; }, "初始化资源包失败！请重试！",
         "[warning] the cache folder " + (_folder / "cache").string() + " cannot be written (cannot create " +
             Package().string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(_folder / "cache");
        if (!c.prepare()) {
            ADD_FAILURE() << "cannot mount a read-only tmpfs here: " << std::strerror(errno);
            continue;
        }
        _server.AnswerWith([&](const std::string& path, const std::string&) { return c.answer(path); });
        ProgramRun run = Launch();
        for (const fs::path& mounted : {Package() / "bundles", _folder / "cache"})
            ::umount2(mounted.c_str(), MNT_DETACH);
        EXPECT_EQ(run.status, 3) << run.out << run.err;
        EXPECT_NE(run.out.find(c.box), std::string::npos) << run.out;
        EXPECT_NE(LastLogLine(run.err).find(c.line), std::string::npos) << run.err;
    }
}

// What a server does with `Range: bytes=N-` for a file of these bytes.
struct RangeCase {
    const char* name;
    std::function<std::string(const std::string& bytes, std::size_t from)> answer;
    // The ranges asked for, for a file of `size` bytes.
    std::function<std::vector<std::string>(std::size_t size)> ranges;
};

class LauncherRangeTest : public LauncherFaultTest, public ::testing::WithParamInterface<RangeCase> {};

// A killed run left the first 1,000 bytes; the server's answers to the resumed attempts decide what comes.
TEST_P(LauncherRangeTest, AResumedFileComesWholeWhateverTheServerAnswersARange) {
    std::string bytes = ServerBundleBytes();
    ASSERT_GT(bytes.size(), 17000u);
    testing_support::WriteText(Package() / "bundles/.incoming" / ServerBundle(), bytes.substr(0, 1000));
    _server.AnswerWith([&](const std::string& path, const std::string& range) -> std::optional<std::string> {
        if (!path.ends_with(ServerBundle()) || range.empty())
            return std::nullopt;
        return GetParam().answer(bytes, std::stoul(range.substr(6)));
    });
    ProgramRun run = Launch({"-v"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(testing_support::ReadText(Package() / "bundles" / ServerBundle()), bytes);
    EXPECT_EQ(_server.RangesOf(ServerBundle()), GetParam().ranges(bytes.size())) << run.err;
}

// Bytes `from` to `from + length` (at most to the end) as a part whose headers agree.
std::string Part(const std::string& bytes, std::size_t from, std::size_t length) {
    std::size_t last = std::min(bytes.size(), from + length) - 1;
    return Head(206, last - from + 1,
                fmt::format("Content-Range: bytes {}-{}/{}\r\n", from, last, bytes.size())) +
           bytes.substr(from, last - from + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LauncherRangeTest,
    ::testing::Values(
        // Parts of 4,000 bytes at most: each is taken and the rest asked for, more parts than a file has
        // attempts.
        RangeCase{"ShortParts",
                  [](const std::string& bytes, std::size_t from) { return Part(bytes, from, 4000); },
                  [](std::size_t size) {
                      std::vector<std::string> ranges;
                      for (std::size_t from = 1000; from < size; from += 4000)
                          ranges.push_back(fmt::format("bytes={}-", from));
                      return ranges;
                  }},
        // Refused ranges get nowhere: after two, the prefix goes and the whole file comes.
        RangeCase{"RangesRefused",
                  [](const std::string& bytes, std::size_t) {
                      return Head(416, 0, fmt::format("Content-Range: bytes */{}\r\n", bytes.size()));
                  },
                  [](std::size_t) {
                      return std::vector<std::string>{"bytes=1000-", "bytes=1000-", ""};
                  }},
        // A part from another byte than the one asked for cannot continue the prefix.
        RangeCase{"AnotherStart",
                  [](const std::string& bytes, std::size_t) { return Part(bytes, 10, bytes.size()); },
                  [](std::size_t) {
                      return std::vector<std::string>{"bytes=1000-", ""};
                  }},
        // Two Content-Range headers that disagree: the answer is not taken, the prefix stays.
        RangeCase{"TwoRanges",
                  [](const std::string& bytes, std::size_t from) {
                      return Head(206, bytes.size() - from,
                                  fmt::format(
                                      "Content-Range: bytes {}-{}/{}\r\nContent-Range: bytes 0-9/{}\r\n",
                                      from, bytes.size() - 1, bytes.size(), bytes.size())) +
                             bytes.substr(from);
                  },
                  [](std::size_t) {
                      return std::vector<std::string>{"bytes=1000-", "bytes=1000-", ""};
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace zorvik
