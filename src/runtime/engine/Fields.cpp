/*
 * Typed reads that never convert: Find gives null both for a missing name and for another kind, so
 * a number stored as text "5" makes Number return the fallback.
 */
#include "runtime/engine/Fields.h"

namespace zorvik::engine {

double Fields::Number(const std::string& name, double fallback) const {
    const double* value = Find<double>(name);
    return value ? *value : fallback;
}

bool Fields::Bool(const std::string& name, bool fallback) const {
    const bool* value = Find<bool>(name);
    return value ? *value : fallback;
}

std::string Fields::Text(const std::string& name, const std::string& fallback) const {
    const std::string* value = Find<std::string>(name);
    return value ? *value : fallback;
}

// An absent field and a stored empty list look the same here; Has tells them apart.
std::vector<double> Fields::Numbers(const std::string& name) const {
    const auto* value = Find<std::vector<double>>(name);
    return value ? *value : std::vector<double>{};
}

} // namespace zorvik::engine
