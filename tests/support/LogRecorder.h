/*
 * Declares a recorder that keeps log lines in memory, in the order they were logged, for tests to
 * compare, count or search.
 */
#pragma once

#include "runtime/base/Log.h"

#include <string>
#include <vector>

namespace zorvik::testing_support {

// Records every log line while it lives.
class LogRecorder {
public:
    struct Line {
        base::Level level;
        std::string text;
        friend bool operator==(const Line&, const Line&) = default;
    };

    LogRecorder();
    ~LogRecorder();
    // The registered sink points at this very object; a copy would receive no lines and would
    // remove the same sink twice.
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    [[nodiscard]] const std::vector<Line>& Lines() const { return _lines; }
    [[nodiscard]] std::vector<std::string> Texts() const;
    [[nodiscard]] std::size_t Count(const std::string& text) const;
    [[nodiscard]] bool Contains(const std::string& text) const { return Count(text) > 0; }
    void Clear() { _lines.clear(); }

private:
    int _sink;
    std::vector<Line> _lines;
};

} // namespace zorvik::testing_support
