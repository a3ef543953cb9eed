#pragma once

#include <cstdint>
#include <span>

namespace zorvik::content {

// How many bytes of `updated` are not in `old`, counted in content-defined chunks (2 to 32 KiB, about 8 KiB):
// a chunk of `updated` that equals one of `old` anywhere counts nothing, every other chunk counts whole.
// Cheap (one pass of a rolling hash over each side), so a build can tell that a patch will not be worth
// making before it spends seconds on one.
[[nodiscard]] std::uint64_t ChangedBytes(std::span<const std::uint8_t> old,
                                         std::span<const std::uint8_t> updated);

} // namespace zorvik::content
