/*
 * Copies authored values into a clip's own fields, checking each one first. The constructor
 * refuses any name the clip does not take; after that each typed read tests presence, type and
 * range before it writes, so a refused value leaves its target untouched. They share one status
 * that holds the first error: once it is set, later reads do nothing, so a caller can make its
 * reads in a row and look at the result once at the end.
 */
#include "runtime/timeline/ClipValues.h"

#include <cmath>
#include <fmt/format.h>
#include <variant>
#include <vector>

namespace zorvik::timeline {

namespace {

// The finite test also refuses an infinity when a bound is itself infinite.
bool InRange(double value, double min, double max) {
    return std::isfinite(value) && value >= min && value <= max;
}

} // namespace

ClipValues::ClipValues(const engine::Fields& values, std::initializer_list<std::string_view> known)
    : _values(values) {
    for (const auto& [name, value] : values.All()) {
        bool takes = false;
        for (std::string_view candidate : known)
            takes = takes || candidate == name;
        if (!takes) {
            Fail(name, fmt::format("not a value of this clip, which takes {}", fmt::join(known, ", ")));
            return;
        }
    }
}

void ClipValues::Number(const std::string& name, float& into, double min, double max) {
    if (!_status || !_values.Has(name))
        return;
    // get_if gives null when the value holds another type, so a wrong type and a number out of
    // range end in the same error.
    const auto* number = std::get_if<double>(&_values.All().at(name));
    if (!number || !InRange(*number, min, max))
        return Fail(name, fmt::format("expected a number from {} to {}", min, max));
    into = static_cast<float>(*number);
}

void ClipValues::Bool(const std::string& name, bool& into) {
    if (!_status || !_values.Has(name))
        return;
    const auto* flag = std::get_if<bool>(&_values.All().at(name));
    if (!flag)
        return Fail(name, "expected true or false");
    into = *flag;
}

void ClipValues::Numbers(const std::string& name, float* into, std::size_t count, double min, double max) {
    if (!_status || !_values.Has(name))
        return;
    const auto* numbers = std::get_if<std::vector<double>>(&_values.All().at(name));
    // The whole list is checked before anything is written: a bad third number must not leave the
    // first two in `into`.
    bool valid = numbers && numbers->size() == count;
    for (std::size_t i = 0; valid && i < count; ++i)
        valid = InRange((*numbers)[i], min, max);
    if (!valid)
        return Fail(name, fmt::format("expected {} numbers from {} to {}", count, min, max));
    for (std::size_t i = 0; i < count; ++i)
        into[i] = static_cast<float>((*numbers)[i]);
}

void ClipValues::Fail(const std::string& name, const std::string& what) {
    if (_status)
        _status = base::Status::Fail(fmt::format("{}: {}", name, what));
}

} // namespace zorvik::timeline
