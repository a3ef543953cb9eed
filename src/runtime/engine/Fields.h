#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace zorvik::engine {

// A component's serialized fields as a template or scene gives them.
using FieldValue = std::variant<bool, double, std::string, std::vector<double>>;

class Fields {
public:
    Fields() = default;
    explicit Fields(std::map<std::string, FieldValue> values) : _values(std::move(values)) {}

    [[nodiscard]] bool Has(const std::string& name) const { return _values.contains(name); }
    // Each getter returns `fallback` when the field is absent or of another kind.
    [[nodiscard]] double Number(const std::string& name, double fallback = 0) const;
    [[nodiscard]] bool Bool(const std::string& name, bool fallback = false) const;
    [[nodiscard]] std::string Text(const std::string& name, const std::string& fallback = {}) const;
    [[nodiscard]] std::vector<double> Numbers(const std::string& name) const;
    [[nodiscard]] const std::map<std::string, FieldValue>& All() const { return _values; }

private:
    template <typename T> const T* Find(const std::string& name) const {
        auto it = _values.find(name);
        return it == _values.end() ? nullptr : std::get_if<T>(&it->second);
    }
    std::map<std::string, FieldValue> _values;
};

} // namespace zorvik::engine
