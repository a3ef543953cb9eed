#pragma once

#include "runtime/base/Log.h"
#include "runtime/base/Result.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zorvik::base {

// A log file: the lines the log's stderr sink writes, each after its ISO-8601 UTC time in milliseconds
// ("2026-05-01T12:30:05.042Z [info] text"). Appends to what the file held; a sink of any thread.
class LogFile {
public:
    // Opens (or creates) `path` for appending; the error names the file and why it cannot be written.
    [[nodiscard]] static Result<std::unique_ptr<LogFile>> Open(const std::filesystem::path& path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void Write(Level level, std::string_view line);

private:
    explicit LogFile(std::FILE* file) : _file(file) {}

    std::mutex _mutex;
    std::FILE* _file;
};

// The time stamp of a log file line for `time`.
[[nodiscard]] std::string LogTimestamp(std::chrono::system_clock::time_point time);

} // namespace zorvik::base
