#pragma once

#include "runtime/modules/ModuleInterface.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace zorvik::modules {

// How closely the app's built-in module must match the interface a metadata image describes.
enum class MetadataMode : int {
    // The built-in module offers exactly the image's interface (same version, same symbols).
    Consistent = 0,
    // The built-in module offers at least the image's symbols; a newer app may offer more.
    SuperSet = 1,
};

enum class MetadataResult {
    OK,
    // Not a metadata image: malformed JSON, a wrong format version or a missing member.
    BadImageFormat,
    // The mode is neither Consistent nor SuperSet.
    InvalidMode,
    // The app has no built-in module of the image's name.
    UnknownModule,
    // Superset mode: the built-in module lacks symbols the image lists.
    MissingSymbols,
    // Consistent mode: the built-in module's version or symbols differ from the image.
    InterfaceMismatch,
};

[[nodiscard]] std::string_view MetadataModeName(MetadataMode mode);
[[nodiscard]] std::string_view MetadataResultName(MetadataResult result);

// Metadata images: each describes the interface of an ahead-of-time module that downloaded code was built
// against. Format (version 1):
// {"format": 1, "module": "zorvik_engine", "version": "1.1.7", "symbols": ["<mangled name>", ...]}
// Loading one checks that this app's built-in module of that name provides the interface, so that code built
// against it can be loaded. Main thread only.
class MetadataLoader {
public:
    [[nodiscard]] static MetadataResult LoadMetadataForAOTAssembly(std::span<const std::uint8_t> image,
                                                                   MetadataMode mode);
    // The same check against the given built-in interfaces.
    [[nodiscard]] static MetadataResult Check(std::span<const std::uint8_t> image, MetadataMode mode,
                                              std::span<const ModuleInterface> builtIn);
};

} // namespace zorvik::modules
