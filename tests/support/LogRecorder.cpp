/*
 * Registers a sink with the base log on construction and turns the lines it collects into plain
 * texts or counts.
 */
#include "support/LogRecorder.h"

#include <algorithm>

namespace zorvik::testing_support {

LogRecorder::LogRecorder()
    : _sink(base::Log::AddSink([this](base::Level level, std::string_view text) {
          _lines.push_back({level, std::string(text)});
      })) {}

LogRecorder::~LogRecorder() {
    // The sink holds a pointer to this recorder, so it must be gone before the lines are.
    base::Log::RemoveSink(_sink);
}

std::vector<std::string> LogRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const auto& line : _lines)
        texts.push_back(line.text);
    return texts;
}

std::size_t LogRecorder::Count(const std::string& text) const {
    return std::count_if(_lines.begin(), _lines.end(), [&](const Line& line) { return line.text == text; });
}

} // namespace zorvik::testing_support
