/*
 * Carries a value or an error text back to the caller, so that an expected failure needs no
 * exception. In Result the optional itself tells success from failure; Status has no value to test
 * and keeps a flag instead. Callers check Ok or the bool conversion first, and read Error after a
 * failure.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zorvik::base {

// The outcome of an operation a user can make fail: a value, or the error text that says why not.
template <typename T> class [[nodiscard]] Result {
public:
    // Implicit, so that a function can return a plain T, as LogFile::Open does with its
    // unique_ptr.
    Result(T value) : _value(std::move(value)) {}
    static Result Fail(std::string error) { return Result(std::nullopt, std::move(error)); }

    [[nodiscard]] bool Ok() const { return _value.has_value(); }
    explicit operator bool() const { return Ok(); }
    [[nodiscard]] const std::string& Error() const { return _error; }
    // Needs a successful result: dereferencing the empty optional of a failed one is undefined
    // behaviour.
    [[nodiscard]] T& Value() { return *_value; }
    [[nodiscard]] const T& Value() const { return *_value; }
    T& operator*() { return *_value; }
    const T& operator*() const { return *_value; }
    T* operator->() { return &*_value; }
    const T* operator->() const { return &*_value; }

private:
    Result(std::nullopt_t, std::string error) : _error(std::move(error)) {}
    std::optional<T> _value;
    std::string _error;
};

// A Result without a value.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status Fail(std::string error) {
        Status status;
        status._failed = true;
        status._error = std::move(error);
        return status;
    }
    [[nodiscard]] bool Ok() const { return !_failed; }
    explicit operator bool() const { return Ok(); }
    [[nodiscard]] const std::string& Error() const { return _error; }

private:
    // Kept apart from the text, so that a failure with an empty error is still a failure.
    bool _failed = false;
    std::string _error;
};

} // namespace zorvik::base
