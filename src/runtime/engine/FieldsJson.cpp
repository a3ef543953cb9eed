/*
 * Turns parsed JSON into component fields, one member at a time through FieldValueFromJson. The
 * first member that does not fit fails the whole object, so a caller gets all the fields or an
 * error.
 */
#include "runtime/engine/FieldsJson.h"

#include <fmt/format.h>
#include <simdjson.h>

namespace zorvik::engine {

using simdjson::dom::element;

base::Result<FieldValue> FieldValueFromJson(const element& value, const std::string& where) {
    switch (value.type()) {
    case simdjson::dom::element_type::BOOL:
        return FieldValue(bool(value.get_bool().value()));
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
        // Integers become doubles too, so those beyond 2^53 may be rounded.
        return FieldValue(value.get_double().value());
    case simdjson::dom::element_type::STRING:
        return FieldValue(std::string(value.get_string().value()));
    case simdjson::dom::element_type::ARRAY: {
        std::vector<double> numbers;
        simdjson::dom::array items = value.get_array().value();
        for (element item : items) {
            double number;
            // Integer items pass as well: [1, 2.5] gives 1.0 and 2.5, while [1, "a"] fails as a
            // whole.
            if (item.get_double().get(number) != simdjson::SUCCESS)
                return base::Result<FieldValue>::Fail(fmt::format("{}: arrays hold numbers only", where));
            numbers.push_back(number);
        }
        return FieldValue(std::move(numbers));
    }
    // Null and nested objects end here.
    default:
        return base::Result<FieldValue>::Fail(fmt::format("{}: unsupported field value", where));
    }
}

base::Result<Fields> FieldsFromJson(const element& json, const std::string& where) {
    simdjson::dom::object object;
    if (json.get_object().get(object) != simdjson::SUCCESS)
        return base::Result<Fields>::Fail(fmt::format("{}: expected an object", where));
    std::map<std::string, FieldValue> values;
    for (auto [key, value] : object) {
        // The path grows by the key, so a bad member "speed" of "clip" is reported as
        // "clip.speed".
        auto field = FieldValueFromJson(value, where + "." + std::string(key));
        if (!field)
            return base::Result<Fields>::Fail(field.Error());
        // A repeated key keeps its last value.
        values[std::string(key)] = std::move(field.Value());
    }
    return Fields(std::move(values));
}

} // namespace zorvik::engine
