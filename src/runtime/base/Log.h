#pragma once

#include <cstddef>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <string_view>

namespace zorvik::base {

// In rising order of importance.
enum class Level { Debug, Info, Warning, Error };

[[nodiscard]] std::string_view LevelName(Level level);

// A sink receives every line, control characters already escaped, on the thread that logged it; sinks are
// added at start-up and in tests.
using Sink = std::function<void(Level, std::string_view)>;

// The process-wide log. Lines at or above the threshold go to every sink; with no sink they go to stderr.
class Log {
public:
    // Returns an id for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    // Lines below `level` are dropped (default: Info, so debug lines are off).
    static void SetThreshold(Level level);
    // Whether a line at `level` would be written; saves building a debug line nobody sees.
    [[nodiscard]] static bool Enabled(Level level);

    // Control characters in `line` reach the sinks escaped ("\x1b"), see EscapeControlCharacters; a line
    // longer than LineLimit bytes is cut there.
    static constexpr std::size_t LineLimit = 1024;
    static void Write(Level level, std::string_view line);
    static void Debug(std::string_view line) { Write(Level::Debug, line); }
    static void Info(std::string_view line) { Write(Level::Info, line); }
    static void Warning(std::string_view line) { Write(Level::Warning, line); }
    static void Error(std::string_view line) { Write(Level::Error, line); }

    // The stderr sink used by the programs: "[level] line".
    static void WriteToStderr(Level level, std::string_view line);
};

} // namespace zorvik::base
