// Templates and scenes arrive in bundles: both readers must refuse or read any bytes without a fault, and
// what they read names no object with a slash or a control character.
#include "FuzzSupport.h"
#include "runtime/engine/Template.h"

#include <cstdint>
#include <string_view>

namespace zorvik {

using fuzz_support::Require;

namespace {

void CheckNames(const engine::ObjectDesc& object) {
    for (char c : object.name)
        Require(c != '/' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    for (const auto& child : object.children)
        CheckNames(child);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view json(reinterpret_cast<const char*>(data), size);
    if (auto read = engine::ParseTemplate("Fuzzed", json))
        CheckNames(read.Value().root);
    if (auto scene = engine::ParseScene("Fuzzed", json))
        for (const auto& object : scene.Value().objects)
            CheckNames(object);
    return 0;
}

} // namespace zorvik
