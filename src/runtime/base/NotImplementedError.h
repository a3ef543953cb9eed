#pragma once

#include <stdexcept>
#include <string>

namespace zorvik::base {

// A case the code was never written for, such as a message class its handler does not expect.
class NotImplementedError : public std::logic_error {
public:
    explicit NotImplementedError(const std::string& what) : std::logic_error(what) {}
};

} // namespace zorvik::base
