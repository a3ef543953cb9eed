/*
 * Appends time-stamped lines to one stdio file that stays open for the object's lifetime. Open
 * passes on only a handle that fopen really gave, so Write and the destructor need no null check.
 * Write formats its line before it takes the mutex, which then covers both the write and the
 * flush, so lines from several threads do not mix.
 */
#include "runtime/base/LogFile.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fmt/format.h>

namespace zorvik::base {

Result<std::unique_ptr<LogFile>> LogFile::Open(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file)
        return Result<std::unique_ptr<LogFile>>::Fail(
            fmt::format("cannot write the log file {}: {}", path.string(), std::strerror(errno)));
    return std::unique_ptr<LogFile>(new LogFile(file));
}

LogFile::~LogFile() {
    std::fclose(_file);
}

void LogFile::Write(Level level, std::string_view line) {
    std::string text =
        fmt::format("{} [{}] {}\n", LogTimestamp(std::chrono::system_clock::now()), LevelName(level), line);
    std::lock_guard lock(_mutex);
    // Flushed per line, so that the file has every line up to a crash.
    std::fwrite(text.data(), 1, text.size(), _file);
    std::fflush(_file);
}

std::string LogTimestamp(std::chrono::system_clock::time_point time) {
    auto sinceEpoch = time.time_since_epoch();
    // floor rounds towards the past, where a cast would round towards zero, so times before 1970
    // also leave 0 to 999 milliseconds: -0.25 s gives second -1 and 750 ms.
    auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    std::time_t whole = seconds.count();
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &utc);
    return fmt::format("{}.{:03}Z", date, milliseconds);
}

} // namespace zorvik::base
