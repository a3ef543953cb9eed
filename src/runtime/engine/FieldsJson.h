#pragma once

#include "runtime/base/Result.h"
#include "runtime/engine/Fields.h"

#include <string>

namespace simdjson::dom {
class element;
}

namespace zorvik::engine {

// A JSON value as a field value: a boolean, a number, a string or an array of numbers. `where` names the
// value in the error text.
[[nodiscard]] base::Result<FieldValue> FieldValueFromJson(const simdjson::dom::element& value,
                                                          const std::string& where);
// The fields of a JSON object, as templates, scenes and timeline clips give them: each member a boolean, a
// number, a string or an array of numbers. `where` names the object in the error text.
[[nodiscard]] base::Result<Fields> FieldsFromJson(const simdjson::dom::element& object,
                                                  const std::string& where);

} // namespace zorvik::engine
