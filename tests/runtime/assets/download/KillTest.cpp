/*
 * Kills a separate download process halfway through a large file, then runs the same download
 * again against the same server and cache. The server's stall fixes the moment of the kill, and
 * the helper must be a process of its own so that SIGKILL leaves it no chance to clean up.
 */
#include "DownloadTesting.h"
#include "FaultServer.h"
#include "runtime/assets/download/CacheNames.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zorvik {

namespace {

using download_testing::Content;
using download_testing::Fault;

pid_t SpawnHelper(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string program = DOWNLOAD_HELPER;
    argv.push_back(program.data());
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the download helper");
    return pid;
}

// Returns the raw wait status, to be read with WIFSIGNALED, WIFEXITED and WEXITSTATUS.
int WaitForExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Waits for a file written by another process to reach `size` bytes; false after 30 s.
bool WaitForSize(const std::filesystem::path& path, std::uintmax_t size) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    // On failure file_size returns the largest value, which is not below `size`; testing `error`
    // as well keeps the loop waiting while the file does not exist yet.
    while (std::filesystem::file_size(path, error) < size || error) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(DownloadKillTest, AKilledDownloadLeavesOnlyVerifiedFilesAndARestartCompletes) {
    download_testing::FaultServer server;
    testing_support::TempFolder cache;
    std::map<std::string, std::string> bodies;
    std::vector<std::string> arguments{cache.Path().string()};
    auto add = [&](const std::string& name, std::string body, Fault fault, std::size_t at) {
        server.Serve(name, body, fault, at);
        auto entry = download_testing::Entry(server.Url(name), name, body);
        // The helper takes the cache folder first, then four arguments per file.
        arguments.insert(arguments.end(), {entry.url, entry.name, std::to_string(entry.size), entry.sha256});
        bodies[name] = std::move(body);
    };
    const std::size_t bigSize = 8 << 20, sentBeforeKill = 4 << 20;
    for (int i = 0; i < 3; ++i)
        add("small" + std::to_string(i), Content(10000, 20 + i), Fault::None, 0);
    add("big.bin", Content(bigSize, 30), Fault::StallOnce, sentBeforeKill);
    auto temporary = assets::download::IncomingFolder(cache.Path()) / "big.bin";

    pid_t first = SpawnHelper(arguments);
    ASSERT_TRUE(server.WaitForStalls(1));
    // Asks for 3 MiB of the 4 MiB sent, so the test does not depend on the last bytes having
    // reached the file.
    ASSERT_TRUE(WaitForSize(temporary, 3 << 20));
    kill(first, SIGKILL);
    // Once the process is reaped, nothing writes to the cache while it is examined.
    int status = WaitForExit(first);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto cached = download_testing::FilesIn(cache.Path());
    EXPECT_FALSE(cached.contains("big.bin"));
    // The small files may or may not have finished before the kill; those present must be whole.
    for (const auto& [name, bytes] : cached)
        EXPECT_TRUE(bytes == bodies[name]) << name;
    // Read before the restart, whose Range header must continue from exactly this size.
    auto kept = std::filesystem::file_size(temporary);

    pid_t second = SpawnHelper(arguments);
    status = WaitForExit(second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(download_testing::FilesIn(cache.Path()), bodies);
    EXPECT_EQ(server.Ranges("big.bin"),
              (std::vector<std::string>{"", "bytes=" + std::to_string(kept) + "-"}));
    EXPECT_TRUE(std::filesystem::is_empty(assets::download::IncomingFolder(cache.Path())));
}

} // namespace

} // namespace zorvik
