#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvik::assets::download {

// What the header lines of an answer say, as the downloader reads them: fed each line as it comes, a status
// line starting the head of a new answer (after a redirect or an interim answer the last head counts).
class ResponseHead {
public:
    struct ContentRange {
        std::int64_t first = 0;
        // The last byte of the part, inclusive.
        std::int64_t last = 0;
        // The whole file's size; -1 when the server left it open ("*").
        std::int64_t total = -1;
    };

    void Line(std::string_view line);

    // 0 until a status line was read, or when it could not be read.
    [[nodiscard]] int Status() const { return _status; }
    // -1 when none was announced.
    [[nodiscard]] std::int64_t ContentLength() const { return _contentLength; }
    [[nodiscard]] const std::optional<ContentRange>& Range() const { return _range; }
    // Why the head cannot be trusted (a header given twice with different values, or one that cannot be
    // read); empty when it can.
    [[nodiscard]] const std::string& Fault() const { return _fault; }

private:
    void StatusLine(std::string_view line);
    void ContentLengthValue(std::string_view value);
    void ContentRangeValue(std::string_view value);

    int _status = 0;
    std::int64_t _contentLength = -1;
    std::optional<ContentRange> _range;
    std::string _fault;
};

// How an answer is taken by an attempt that asked for the bytes from `offset` (0: the whole file, no range)
// of a file of `size` bytes.
struct AnswerPlan {
    // Empty when the body is to be taken.
    std::string error;
    // The bytes received so far cannot be trusted any more: the next attempt starts from nothing.
    bool dropKept = false;
    // The server and the file list disagree about the file itself: no further attempt can succeed.
    bool contradicted = false;
    // Where the body's first byte goes (0 for a whole file), and the end of what it brings (exclusive).
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// Only 200 is a whole file; a 206 is a part only when a range was asked for, starts at the byte asked for and
// lies within the file.
[[nodiscard]] AnswerPlan PlanAnswer(const ResponseHead& head, std::int64_t offset, std::int64_t size);

} // namespace zorvik::assets::download
