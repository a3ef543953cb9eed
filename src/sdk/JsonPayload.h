#pragma once

#include <cstdint>
#include <simdjson.h>
#include <string>
#include <string_view>

namespace zorvik::zorviksdk {

// A native message's payload read as a JSON object, with the SDK's reading rules: a missing key reads as the
// empty text, false or 0; a number or literal reads as its text as written; a nested object or array as the
// empty text. A payload whose top level is not an object (an array, a scalar, no JSON at all) reads as an
// object without keys.
class JsonPayload {
public:
    // `owner`, when given, holds `text` and is emptied (its memory let go) once the text is copied for the
    // parser: `text` is not read after that.
    explicit JsonPayload(std::string_view text, std::string* owner = nullptr);
    JsonPayload(const JsonPayload&) = delete;
    JsonPayload& operator=(const JsonPayload&) = delete;

    // False when the payload is no JSON object or array (empty, a scalar, malformed).
    [[nodiscard]] bool Readable() const { return _problem.empty(); }
    // Why the payload is not readable; empty when it is.
    [[nodiscard]] const std::string& Problem() const { return _problem; }

    [[nodiscard]] std::string Text(std::string_view key);
    [[nodiscard]] bool Boolean(std::string_view key);
    [[nodiscard]] std::int32_t Int32(std::string_view key);

private:
    // The parsed tree holds its own copy of every string; the text it was parsed from is gone after parsing,
    // so that a large payload is held by its message, this tree and the record read from it, not more.
    simdjson::dom::parser _parser;
    simdjson::dom::object _object;
    bool _hasObject = false;
    std::string _problem;
};

// A present value's text read as a boolean: "true"/"false" in any letter case (white space around it
// ignored), otherwise true when the text is not empty.
[[nodiscard]] bool ReadBoolean(std::string_view text);
// A present value's text read as a decimal 32-bit integer with optional sign (white space around it allowed);
// 0 when it does not parse or does not fit.
[[nodiscard]] std::int32_t ReadInt32(std::string_view text);

} // namespace zorvik::zorviksdk
