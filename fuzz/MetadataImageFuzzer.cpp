// Metadata images describe the interface downloaded code was built against: any bytes are checked against
// a small interface (whose every outcome a few bytes reach) and against the app's own built-in interfaces in
// both modes without a fault, a result is always one of the known ones, and loading gives the app's result.
#include "FuzzSupport.h"
#include "runtime/modules/MetadataLoader.h"
#include "runtime/modules/ModuleInterface.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zorvik {

using fuzz_support::Require;

namespace {

constexpr std::array<std::string_view, 3> Symbols{"_ZN6engine6Engine3GetEv", "_ZN6engine6Engine4StepEd",
                                                  "_ZN6engine6Engine4QuitEi"};
const std::array<modules::ModuleInterface, 1> BuiltIn{
    modules::ModuleInterface{"zorvik_engine", "1.1.7", std::span<const std::string_view>(Symbols)}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> image(data, size);
    for (auto mode : {modules::MetadataMode::Consistent, modules::MetadataMode::SuperSet}) {
        Require(modules::MetadataResultName(modules::MetadataLoader::Check(image, mode, BuiltIn)) !=
                "Unknown");
        auto result = modules::MetadataLoader::Check(image, mode, modules::BuiltInModuleInterfaces());
        Require(modules::MetadataResultName(result) != "Unknown");
        Require(modules::MetadataLoader::LoadMetadataForAOTAssembly(image, mode) == result);
    }
    return 0;
}

} // namespace zorvik
