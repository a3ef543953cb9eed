// Uses the engine, the asset layer's hash and the terminal front end of the installed runtime, so that a
// missing header, library or dependency of the package fails this build or this run.
#include "runtime/assets/download/Sha256.h"
#include "runtime/engine/Template.h"
#include "runtime/engine/frontend/DisplayWidth.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

int main() {
    auto entry = zorvik::engine::ParseTemplate("Entry", R"({"format": 1, "root": {"name": "Home"}})");
    if (!entry) {
        std::fprintf(stderr, "template: %s\n", entry.Error().c_str());
        return 1;
    }
    constexpr std::string_view abc = "abc";
    std::string hash =
        zorvik::assets::download::Sha256Hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()});
    std::printf("root %s, width %d, sha256 %s\n", entry->root.name.c_str(),
                zorvik::engine::frontend::DisplayWidth("中文"), hash.c_str());
    return 0;
}
