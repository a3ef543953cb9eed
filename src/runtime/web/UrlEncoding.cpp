/*
 * Percent-encodes a path segment by segment, because curl_easy_escape would also turn the
 * separating slashes into %2F.
 */
#include "runtime/web/UrlEncoding.h"

#include <climits>
#include <curl/curl.h>
#include <memory>
#include <new>
#include <stdexcept>

namespace zorvik::web {

namespace {

void AppendSegment(std::string& url, std::string_view segment) {
    // libcurl takes the length as an int, so a larger size would not survive the cast below.
    if (segment.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("a URL path segment longer than 2 GiB");
    std::unique_ptr<char, decltype(&curl_free)> encoded(
        curl_easy_escape(nullptr, segment.data(), static_cast<int>(segment.size())), &curl_free);
    if (!encoded)
        throw std::bad_alloc();
    url += encoded.get();
}

} // namespace

std::string EncodeUrlPath(std::string_view path) {
    std::string url;
    url.reserve(path.size());
    for (std::size_t start = 0;;) {
        std::size_t slash = path.find('/', start);
        // For "a b/c" this takes "a b", then "c": with no slash left the count runs past the end
        // and substr clamps it.
        AppendSegment(url, path.substr(start, slash - start));
        if (slash == std::string_view::npos)
            return url;
        url += '/';
        start = slash + 1;
    }
}

} // namespace zorvik::web
