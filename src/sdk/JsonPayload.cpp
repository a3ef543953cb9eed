#include "sdk/JsonPayload.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zorviksdk {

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

} // namespace

JsonPayload::JsonPayload(std::string_view text) : _json(text) {
    simdjson::dom::element root;
    if (auto error = _parser.parse(_json).get(root)) {
        _problem = simdjson::error_message(error);
        return;
    }
    if (root.is_object()) {
        _object = root.get_object().value_unsafe();
        _hasObject = true;
    } else if (!root.is_array()) {
        _problem = root.is_string()                   ? "a string"
                   : root.is_bool() || root.is_null() ? "a literal"
                                                      : "a number";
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
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
        return RawToken(key);
    default:
        return {};
    }
}

// The tree keeps numbers only as values, so their text as written comes from a second, on-demand pass over
// the same (already validated) payload.
std::string JsonPayload::RawToken(std::string_view key) {
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::object object;
    if (parser.iterate(_json).get(document) || document.get_object().get(object))
        return {};
    for (auto field : object) {
        std::string_view name;
        if (field.unescaped_key().get(name))
            return {};
        if (name != key)
            continue;
        std::string_view token;
        if (field.value().raw_json_token().get(token))
            return {};
        return std::string(Trim(token));
    }
    return {};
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

} // namespace zorviksdk
