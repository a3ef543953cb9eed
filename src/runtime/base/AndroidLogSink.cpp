#include "runtime/base/AndroidLogSink.h"

#include <android/log.h>
#include <string>

namespace zorvik::base {

namespace {

// The system log cuts an entry at about 4 KiB (LOGGER_ENTRY_MAX_PAYLOAD, less the tag and the priority).
constexpr std::size_t LongestPiece = 4000;

int Priority(Level level) {
    switch (level) {
    case Level::Debug:
        return ANDROID_LOG_DEBUG;
    case Level::Info:
        return ANDROID_LOG_INFO;
    case Level::Warning:
        return ANDROID_LOG_WARN;
    case Level::Error:
        return ANDROID_LOG_ERROR;
    }
    return ANDROID_LOG_INFO;
}

// Where a piece of at most LongestPiece bytes may end: not inside a UTF-8 sequence.
std::size_t PieceEnd(std::string_view line) {
    if (line.size() <= LongestPiece)
        return line.size();
    std::size_t end = LongestPiece;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
        --end;
    return end > 0 ? end : LongestPiece;
}

} // namespace

void WriteToAndroidLog(Level level, std::string_view line) {
    int priority = Priority(level);
    do {
        std::size_t end = PieceEnd(line);
        std::string piece(line.substr(0, end));
        __android_log_write(priority, AndroidLogTag, piece.c_str());
        line.remove_prefix(end);
    } while (!line.empty());
}

} // namespace zorvik::base
