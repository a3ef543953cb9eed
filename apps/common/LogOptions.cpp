/*
 * Binds the log options to members, then sets up logging from them. AddTo comes before the parse
 * and Apply after it; the object must outlive both, and the logging too, since its destructor ends
 * the log file.
 */
#include "LogOptions.h"

#include "runtime/base/Log.h"

namespace zorvik::cli {

LogOptions::~LogOptions() {
    // Runs before _file is destroyed, so the sink's raw pointer to the file does not dangle. Zero
    // means no sink was added.
    if (_sink)
        base::Log::RemoveSink(_sink);
}

void LogOptions::AddTo(Command& command, const std::string& debugLines) {
    command
        .AddOption(
            "--log-file", _path,
            "also write every log line to PATH (appended), each after its time: ISO 8601, UTC, milliseconds")
        .TypeName("PATH");
    Option verbose = command.AddFlag("-v,--verbose", _verbose, "also log debug lines: " + debugLines);
    command.AddFlag("-q,--quiet", _quiet, "log warnings and errors only").Excludes(verbose);
}

base::Status LogOptions::Apply() {
    base::Log::SetThreshold(_verbose ? base::Level::Debug
                            : _quiet ? base::Level::Warning
                                     : base::Level::Info);
    if (!_path)
        return {};
    auto file = base::LogFile::Open(*_path);
    if (!file.Ok())
        return base::Status::Fail(file.Error());
    _file = std::move(*file);
    _sink = base::Log::AddSink(
        [file = _file.get()](base::Level level, std::string_view line) { file->Write(level, line); });
    return {};
}

} // namespace zorvik::cli
