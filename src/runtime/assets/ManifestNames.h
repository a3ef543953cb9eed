#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

// What the manifest's model, parser and writer share: the names of the storage ways and asset kinds, and a
// name comparison tuned for the short names a manifest holds.
namespace zorvik::assets::manifest_detail {

inline constexpr std::array StorageNames{std::string_view("plain"), std::string_view("offset"),
                                         std::string_view("stream"), std::string_view("memory")};
inline constexpr std::array KindNames{std::string_view("scene"), std::string_view("template"),
                                      std::string_view("raw")};

// Equality without a call to memcmp, eight characters a step: names are short, and compared once or twice for
// every entry of a manifest.
inline bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            return false;
    }
    for (; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace zorvik::assets::manifest_detail
