#include "sdk/JsonPayload.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace zorvik::zorviksdk {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view Trim(std::string_view text) {
    auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
    return std::equal(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

constexpr std::string_view kJsonWhiteSpace = " \t\n\r";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the JSON number at the start of `text`, or 0 when no valid one starts there.
std::size_t NumberLength(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t first = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        return i - first;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (digits() == 0)
        return 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0)
            return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return 0;
    }
    return i;
}

// The payload with every number in a value position turned into a string of the same text: a number then
// reads as written (the tree would keep only its value), and one beyond 64 bits still parses. Nothing else
// changes. A number is quoted only where a value goes (never where a key goes), so an invalid payload stays
// invalid: brackets, keys and every other token stay as they were.
// The result has room for the parser's padding past its end, so that it is parsed where it is.
std::string QuoteNumbers(std::string_view json) {
    std::string quoted;
    quoted.reserve(json.size() + 16 + simdjson::SIMDJSON_PADDING);
    std::vector<char> containers;
    // The last character outside strings that is not white space; 0 before the first.
    char previous = 0;
    for (std::size_t i = 0; i < json.size();) {
        char c = json[i];
        if (c == '"') {
            std::size_t end = i + 1;
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, json.size());
            quoted.append(json.substr(i, end - i));
            previous = '"';
            i = end;
            continue;
        }
        bool valuePosition = previous == 0 || previous == ':' || previous == '[' ||
                             (previous == ',' && !containers.empty() && containers.back() == '[');
        if (valuePosition && (c == '-' || IsDigit(c))) {
            if (std::size_t length = NumberLength(json.substr(i))) {
                quoted.append("\"").append(json.substr(i, length)).append("\"");
                previous = '0';
                i += length;
                continue;
            }
        }
        if (c == '{' || c == '[')
            containers.push_back(c);
        else if ((c == '}' || c == ']') && !containers.empty())
            containers.pop_back();
        if (kJsonWhiteSpace.find(c) == std::string_view::npos)
            previous = c;
        quoted += c;
        ++i;
    }
    return quoted;
}

} // namespace

JsonPayload::JsonPayload(std::string_view text, std::string* owner) {
    auto first = text.find_first_not_of(kJsonWhiteSpace);
    bool startsWithNumber = first != std::string_view::npos && (text[first] == '-' || IsDigit(text[first]));
    std::string quoted = QuoteNumbers(text);
    if (owner)
        std::string().swap(*owner);
    simdjson::dom::element root;
    // parse(const std::string&) copies the text only when its capacity leaves no room for the padding.
    if (auto error = _parser.parse(quoted).get(root)) {
        _problem = simdjson::error_message(error);
        return;
    }
    if (root.is_object()) {
        _object = root.get_object().value_unsafe();
        _hasObject = true;
    } else if (!root.is_array()) {
        _problem = startsWithNumber ? "a number" : root.is_string() ? "a string" : "a literal";
    }
}

std::string JsonPayload::Text(std::string_view key) {
    if (!_hasObject)
        return {};
    simdjson::dom::element value;
    if (_object.at_key(key).get(value))
        return {};
    switch (value.type()) {
    case simdjson::dom::element_type::STRING:
        return std::string(value.get_string().value_unsafe());
    case simdjson::dom::element_type::BOOL:
        return value.get_bool().value_unsafe() ? "true" : "false";
    case simdjson::dom::element_type::NULL_VALUE:
        return "null";
    default:
        return {};
    }
}

bool JsonPayload::Boolean(std::string_view key) {
    if (!_hasObject)
        return false;
    simdjson::dom::element value;
    if (_object.at_key(key).get(value))
        return false;
    return ReadBoolean(Text(key));
}

std::int32_t JsonPayload::Int32(std::string_view key) {
    return ReadInt32(Text(key));
}

bool ReadBoolean(std::string_view text) {
    auto trimmed = Trim(text);
    if (EqualsIgnoringCase(trimmed, "true"))
        return true;
    if (EqualsIgnoringCase(trimmed, "false"))
        return false;
    return !text.empty();
}

std::int32_t ReadInt32(std::string_view text) {
    auto trimmed = Trim(text);
    if (!trimmed.empty() && trimmed.front() == '+') {
        trimmed.remove_prefix(1);
        // from_chars takes a '-' of its own, which must not follow a '+'.
        if (!trimmed.empty() && trimmed.front() == '-')
            return 0;
    }
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (error != std::errc() || end != trimmed.data() + trimmed.size())
        return 0;
    return value;
}

} // namespace zorvik::zorviksdk
