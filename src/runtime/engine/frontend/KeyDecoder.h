#pragma once

#include "runtime/engine/Input.h"

#include <string_view>
#include <vector>

namespace engine::frontend {

// Turns the bytes a terminal sends in raw mode into keys: Enter and y confirm, Esc and n cancel, arrow keys
// come as one key each; other escape sequences are skipped whole, so they never read as Esc.
[[nodiscard]] std::vector<Key> DecodeKeys(std::string_view bytes);

} // namespace engine::frontend
