#include "runtime/base/Log.h"

#include "runtime/base/LogText.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace zorvik::base {

namespace {

struct SinkTable {
    std::mutex mutex;
    std::vector<std::pair<int, Sink>> sinks;
    int nextId = 1;
};

std::atomic<Level> threshold = Level::Info;

SinkTable& Table() {
    static SinkTable table;
    return table;
}

} // namespace

std::string_view LevelName(Level level) {
    switch (level) {
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warning:
        return "warning";
    case Level::Error:
        return "error";
    }
    return "?";
}

int Log::AddSink(Sink sink) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    table.sinks.emplace_back(table.nextId, std::move(sink));
    return table.nextId++;
}

void Log::RemoveSink(int id) {
    auto& table = Table();
    std::lock_guard lock(table.mutex);
    std::erase_if(table.sinks, [id](const auto& entry) { return entry.first == id; });
}

void Log::SetThreshold(Level level) {
    threshold.store(level);
}

bool Log::Enabled(Level level) {
    return level >= threshold.load();
}

void Log::Write(Level level, std::string_view text) {
    if (!Enabled(level))
        return;
    // Escaped once here, so that no sink (a terminal, a file someone pages through) ever receives raw control
    // bytes from outside, and every line stays one line.
    // A line that quotes a whole answer of a hostile server is cut: one event, one readable line.
    std::string line = EscapeControlCharacters(text.substr(0, LineLimit));
    if (text.size() > LineLimit || line.size() > LineLimit)
        line = fmt::format("{}… (a line of {} bytes, cut)", CutAtCharacter(line, LineLimit), text.size());
    auto& table = Table();
    std::vector<Sink> sinks;
    {
        std::lock_guard lock(table.mutex);
        for (const auto& [id, sink] : table.sinks)
            sinks.push_back(sink);
    }
    if (sinks.empty()) {
        WriteToStderr(level, line);
        return;
    }
    for (const auto& sink : sinks)
        sink(level, line);
}

void Log::WriteToStderr(Level level, std::string_view line) {
    // One fwrite per line so that lines from two threads never interleave.
    std::string text = fmt::format("[{}] {}\n", LevelName(level), line);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace zorvik::base
