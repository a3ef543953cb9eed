#pragma once

#include "runtime/base/Result.h"
#include "runtime/engine/Fields.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace zorvik::timeline {

// Reads the values an authored timeline gives a clip, as strictly as its times are read: a name the clip does
// not take, a value of the wrong type or a number out of range is an error that names the value. An absent
// value leaves its target as it is.
class ClipValues {
public:
    // `known` lists every value name the clip takes.
    ClipValues(const engine::Fields& values, std::initializer_list<std::string_view> known);

    void Number(const std::string& name, float& into, double min, double max);
    void Bool(const std::string& name, bool& into);
    // Exactly `count` numbers, each within min..max.
    void Numbers(const std::string& name, float* into, std::size_t count, double min, double max);

    // The first error met ("alpha: expected a number from 0 to 1"), or success.
    [[nodiscard]] base::Status Result() const { return _status; }

private:
    void Fail(const std::string& name, const std::string& what);

    const engine::Fields& _values;
    base::Status _status;
};

} // namespace zorvik::timeline
