#pragma once

#include "CommandLine.h"
#include "runtime/base/LogFile.h"
#include "runtime/base/Result.h"

#include <memory>
#include <optional>
#include <string>

namespace zorvik::cli {

// The log options of the programs that log: --log-file PATH, -v/--verbose, -q/--quiet.
class LogOptions {
public:
    LogOptions() = default;
    // Stops writing the log file.
    ~LogOptions();
    LogOptions(const LogOptions&) = delete;
    LogOptions& operator=(const LogOptions&) = delete;

    // `debugLines` says what -v adds: the debug lines this program writes.
    void AddTo(Command& command, const std::string& debugLines);
    // Sets the log's threshold and starts the log file; the error says why the file cannot be written.
    [[nodiscard]] base::Status Apply();

private:
    std::optional<std::string> _path;
    bool _verbose = false;
    bool _quiet = false;
    std::unique_ptr<base::LogFile> _file;
    int _sink = 0;
};

} // namespace zorvik::cli
