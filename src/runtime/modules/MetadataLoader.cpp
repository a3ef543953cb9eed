#include "runtime/modules/MetadataLoader.h"

#include <algorithm>
#include <simdjson.h>
#include <string>
#include <vector>

namespace zorvik::modules {

namespace {

constexpr std::int64_t ImageFormatVersion = 1;

struct Image {
    std::string module;
    std::string version;
    std::vector<std::string> symbols;
};

bool ReadImage(std::span<const std::uint8_t> bytes, Image& image) {
    simdjson::dom::parser parser;
    // The copy adds the padding that simdjson needs to read past the end of the text.
    simdjson::padded_string json(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    simdjson::dom::element root;
    if (parser.parse(json).get(root) != simdjson::SUCCESS)
        return false;
    std::int64_t format = 0;
    std::string_view module;
    std::string_view version;
    simdjson::dom::array symbols;
    // Each get returns an error code that is zero on success, so a missing member or one of the
    // wrong type ends the chain.
    if (root["format"].get(format) || format != ImageFormatVersion || root["module"].get(module) ||
        root["version"].get(version) || root["symbols"].get(symbols))
        return false;
    // The views point into the parser's memory, which ends with this function, so the image takes
    // copies.
    image.module = module;
    image.version = version;
    for (simdjson::dom::element symbol : symbols) {
        std::string_view text;
        if (symbol.get(text))
            return false;
        image.symbols.emplace_back(text);
    }
    std::sort(image.symbols.begin(), image.symbols.end());
    // Leaves distinct symbols, so that Check can compare counts: b, a, b becomes a, b and counts
    // as 2.
    image.symbols.erase(std::unique(image.symbols.begin(), image.symbols.end()), image.symbols.end());
    return true;
}

// Binary search needs the built-in symbols in bytewise order. An empty list is provided by any
// module.
bool Provides(const ModuleInterface& builtIn, const std::vector<std::string>& symbols) {
    return std::all_of(symbols.begin(), symbols.end(), [&](const std::string& symbol) {
        return std::binary_search(builtIn.symbols.begin(), builtIn.symbols.end(), std::string_view(symbol));
    });
}

} // namespace

std::string_view MetadataModeName(MetadataMode mode) {
    switch (mode) {
    case MetadataMode::Consistent:
        return "Consistent";
    case MetadataMode::SuperSet:
        return "SuperSet";
    }
    return "Invalid";
}

std::string_view MetadataResultName(MetadataResult result) {
    switch (result) {
    case MetadataResult::OK:
        return "OK";
    case MetadataResult::BadImageFormat:
        return "BadImageFormat";
    case MetadataResult::InvalidMode:
        return "InvalidMode";
    case MetadataResult::UnknownModule:
        return "UnknownModule";
    case MetadataResult::MissingSymbols:
        return "MissingSymbols";
    case MetadataResult::InterfaceMismatch:
        return "InterfaceMismatch";
    }
    return "Unknown";
}

MetadataResult MetadataLoader::LoadMetadataForAOTAssembly(std::span<const std::uint8_t> image,
                                                          MetadataMode mode) {
    return Check(image, mode, BuiltInModuleInterfaces());
}

MetadataResult MetadataLoader::Check(std::span<const std::uint8_t> bytes, MetadataMode mode,
                                     std::span<const ModuleInterface> builtIn) {
    // A cast can put any int into the enum, so the value is checked before the image is read.
    if (mode != MetadataMode::Consistent && mode != MetadataMode::SuperSet)
        return MetadataResult::InvalidMode;
    Image image;
    if (!ReadImage(bytes, image))
        return MetadataResult::BadImageFormat;
    auto module = std::find_if(builtIn.begin(), builtIn.end(), [&](const ModuleInterface& candidate) {
        return candidate.name == image.module;
    });
    if (module == builtIn.end())
        return MetadataResult::UnknownModule;
    if (mode == MetadataMode::SuperSet)
        return Provides(*module, image.symbols) ? MetadataResult::OK : MetadataResult::MissingSymbols;
    // Equal counts plus containment mean equal sets. With built-in a, b, c and image a, b,
    // containment holds but 3 differs from 2, so this mode fails where SuperSet passes.
    bool same = module->version == image.version && module->symbols.size() == image.symbols.size() &&
                Provides(*module, image.symbols);
    return same ? MetadataResult::OK : MetadataResult::InterfaceMismatch;
}

} // namespace zorvik::modules
