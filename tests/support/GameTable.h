#pragma once

#include <cstddef>
#include <cstdint>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace zorvik::testing_support {

// A game's table as text: compressible rows that all differ, as item tables and scripts do. The same seed
// gives the same bytes.
inline std::vector<std::uint8_t> GameTable(std::size_t size, std::uint64_t seed = 7) {
    std::string text;
    for (std::uint64_t row = 0; text.size() < size; ++row) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        text += fmt::format("item {}: price {}, weight {}, rarity {}\n", row, (seed >> 40) % 1000,
                            (seed >> 20) % 50, (seed >> 10) % 5);
    }
    text.resize(size);
    return {text.begin(), text.end()};
}

} // namespace zorvik::testing_support
