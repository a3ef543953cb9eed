#pragma once

#include <string>
#include <string_view>

namespace zorvik::web {

// `path` as the path of a URL (RFC 3986): every byte but "/" and the unreserved letters, digits and "-._~"
// percent-encoded, so that a name with a space, "#", "?", "%", "+" or non-ASCII bytes still names exactly
// that file on the server. "/" stays the separator of path segments.
[[nodiscard]] std::string EncodeUrlPath(std::string_view path);

} // namespace zorvik::web
