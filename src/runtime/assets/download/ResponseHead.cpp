/*
 * Reads the header lines of an HTTP answer into a small state, then decides what an attempt may do
 * with the body. Line hands each line to a parser, and a value that cannot be read or that
 * contradicts an earlier one leaves a fault text instead of stopping the parse. PlanAnswer holds
 * the head against the offset and size the attempt expected, and returns either the byte span to
 * take or an error with hints for the retry.
 */
#include "runtime/assets/download/ResponseHead.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fmt/format.h>

namespace zorvik::assets::download {

namespace {

std::string_view Trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The colon must follow the name directly, so "Content-Length-X: 5" does not match
// "content-length". The value is set only on a match and points into the line, so it lives no
// longer than the line's buffer.
bool NamedNoCase(std::string_view line, std::string_view name, std::string_view& value) {
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        !std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
        return false;
    value = Trimmed(line.substr(name.size() + 1));
    return true;
}

// A whole run of decimal digits that fits; nothing else.
std::optional<std::int64_t> Number(std::string_view text) {
    std::int64_t value = 0;
    // std::from_chars would take a leading minus, so "-5" is refused here; a digit run too long
    // for 64 bits fails below through the error code.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Header values come from the server: only a short prefix goes into a message.
std::string Shown(std::string_view value) {
    std::string shown;
    // Bytes outside printable ASCII become question marks, so a value cannot break the message
    // into several lines.
    for (char c : value.substr(0, 64))
        shown += static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f ? '?' : c;
    return value.size() > 64 ? shown + "…" : shown;
}

} // namespace

void ResponseHead::Line(std::string_view line) {
    if (line.starts_with("HTTP/"))
        return StatusLine(line);
    std::string_view value;
    if (NamedNoCase(line, "content-length", value))
        ContentLengthValue(value);
    else if (NamedNoCase(line, "content-range", value))
        ContentRangeValue(value);
}

// The reset drops the length, range and fault of the head before it, so a redirect's
// Content-Length is not held against the final answer's.
void ResponseHead::StatusLine(std::string_view line) {
    *this = ResponseHead();
    std::size_t space = line.find(' ');
    std::string_view code = space == std::string_view::npos ? std::string_view() : line.substr(space + 1, 3);
    std::string_view after = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    auto number = Number(code);
    // Exactly three digits must stand after the first space: "HTTP/2 200" gives 200, while
    // "HTTP/1.1 2000" fails because its fourth character is neither a space nor a line end.
    if (!number || (after.size() > 3 && after[3] != ' ' && after[3] != '\r' && after[3] != '\n')) {
        _fault = fmt::format("the status line \"{}\" cannot be read", Shown(Trimmed(line)));
        return;
    }
    _status = static_cast<int>(*number);
}

void ResponseHead::ContentLengthValue(std::string_view value) {
    auto length = Number(value);
    if (!length) {
        _fault = fmt::format("Content-Length \"{}\" is no length", Shown(value));
        return;
    }
    // -1 means none was seen yet; a repeat of the same length passes.
    if (_contentLength >= 0 && _contentLength != *length)
        _fault = fmt::format("two Content-Length headers, {} and {}", _contentLength, *length);
    _contentLength = *length;
}

void ResponseHead::ContentRangeValue(std::string_view value) {
    auto bad = [&] { _fault = fmt::format("Content-Range \"{}\" cannot be read", Shown(value)); };
    if (!value.starts_with("bytes "))
        return bad();
    std::string_view byteRange = Trimmed(value.substr(6));
    std::size_t dash = byteRange.find('-');
    std::size_t slash = byteRange.find('/');
    // "bytes */N" comes with a refused range and says no part.
    if (byteRange.starts_with("*/"))
        return;
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return bad();
    auto first = Number(byteRange.substr(0, dash));
    // "bytes 100-199/1000" gives first 100, last 199 and total 1000; a total of "*" becomes -1.
    auto last = Number(byteRange.substr(dash + 1, slash - dash - 1));
    std::string_view totalText = byteRange.substr(slash + 1);
    auto total = totalText == "*" ? std::optional<std::int64_t>(-1) : Number(totalText);
    // The last byte is inclusive, so it must stay below the total: 0-999/1000 passes and
    // 0-1000/1000 does not.
    if (!first || !last || !total || *last < *first || (*total >= 0 && *last >= *total))
        return bad();
    ContentRange range{*first, *last, *total};
    if (_range &&
        (_range->first != range.first || _range->last != range.last || _range->total != range.total))
        _fault = "two Content-Range headers that differ";
    _range = range;
}

AnswerPlan PlanAnswer(const ResponseHead& head, std::int64_t offset, std::int64_t size) {
    AnswerPlan plan;
    if (!head.Fault().empty()) {
        plan.error = fmt::format("the server's answer cannot be read: {}", head.Fault());
        return plan;
    }
    if (head.Status() == 200) {
        // A whole file: whatever was kept is replaced from its first byte.
        plan.to = size;
        if (head.ContentLength() >= 0 && head.ContentLength() != size) {
            plan.error =
                fmt::format("the server announced {} bytes instead of {}", head.ContentLength(), size);
            plan.contradicted = true;
        }
        return plan;
    }
    // A 206 gets past this only for a resumed attempt, so the range checks below can count on an
    // offset above zero.
    if (head.Status() != 206 || offset <= 0) {
        plan.error =
            head.Status() == 206
                ? std::string("the server answered with a part (HTTP status 206) to a request for the "
                              "whole file")
                : fmt::format("the server answered with HTTP status {}", head.Status());
        return plan;
    }
    const auto& range = head.Range();
    // A missing Content-Range is treated like a wrong start and shows as -1 in the message.
    if (!range || range->first != offset) {
        plan.error = fmt::format("the server sent a range from byte {} instead of {}",
                                 range ? range->first : -1, offset);
        plan.dropKept = true;
        return plan;
    }
    // An open total (-1) is not compared, but the last byte must still lie within the expected
    // size.
    if ((range->total >= 0 && range->total != size) || range->last >= size) {
        plan.error =
            fmt::format("the server sent bytes {}-{} of a file of {} bytes instead of {}", range->first,
                        range->last, range->total >= 0 ? fmt::to_string(range->total) : "unknown", size);
        plan.contradicted = true;
        return plan;
    }
    // Both ends are inclusive: 100-199 is 100 bytes, and the exclusive end of the plan becomes
    // 200.
    std::int64_t partLength = range->last - range->first + 1;
    if (head.ContentLength() >= 0 && head.ContentLength() != partLength) {
        plan.error = fmt::format("the server announced {} bytes for bytes {}-{}", head.ContentLength(),
                                 range->first, range->last);
        return plan;
    }
    plan.from = range->first;
    plan.to = range->last + 1;
    return plan;
}

} // namespace zorvik::assets::download
