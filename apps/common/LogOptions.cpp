#include "LogOptions.h"

#include "runtime/base/Log.h"

#include <CLI/CLI.hpp>

namespace cli {

LogOptions::~LogOptions() {
    if (_sink)
        base::Log::RemoveSink(_sink);
}

void LogOptions::AddTo(CLI::App& app) {
    app.add_option(
           "--log-file", _path,
           "also write every log line to PATH (appended), each after its time: ISO 8601, UTC, milliseconds")
        ->type_name("PATH");
    CLI::Option* verbose =
        app.add_flag("-v,--verbose", _verbose,
                     "also log debug lines: how long each patch state took, every request's "
                     "address and status, the download's speed");
    app.add_flag("-q,--quiet", _quiet, "log warnings and errors only")->excludes(verbose);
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

} // namespace cli
