#pragma once

#include <string>
#include <string_view>

namespace zorvik::base {

// A text file's content without the white space an editor or a server adds around it.
[[nodiscard]] inline std::string TrimmedText(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

} // namespace zorvik::base
