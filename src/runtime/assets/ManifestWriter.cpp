// Writing a manifest as the content tool publishes it and the cache keeps it.
#include "runtime/assets/PackageManifest.h"

#include <fmt/format.h>
#include <iterator>

namespace zorvik::assets {

namespace {

void AppendJsonString(fmt::memory_buffer& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"':
            fmt::format_to(std::back_inserter(out), "\\\"");
            break;
        case '\\':
            fmt::format_to(std::back_inserter(out), "\\\\");
            break;
        default:
            // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a
            // control character without the cast.
            if (static_cast<unsigned char>(c) < 0x20)
                fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
            else
                out.push_back(c);
        }
    }
    out.push_back('"');
}

} // namespace

std::string PackageManifest::ToJson() const {
    fmt::memory_buffer out;
    auto put = [&out](std::string_view text) { out.append(text.data(), text.data() + text.size()); };
    // Writes the current format number, even for a manifest that was read from an older one.
    // Doubled braces are fmt's way of writing a single one.
    fmt::format_to(std::back_inserter(out), "{{\n\"format\": {},\n\"package\": ", FormatVersion);
    AppendJsonString(out, PackageName);
    put(",\n\"packageVersion\": ");
    AppendJsonString(out, PackageVersion);
    put(",\n\"bundles\": [");
    for (std::size_t i = 0; i < Bundles.size(); ++i) {
        const BundleInfo& bundle = Bundles[i];
        // The separator goes before each element except the first, so there is no comma after the
        // last.
        put(i == 0 ? "\n{\"name\": " : ",\n{\"name\": ");
        AppendJsonString(out, bundle.Name);
        put(", \"file\": ");
        AppendJsonString(out, bundle.FileName);
        fmt::format_to(std::back_inserter(out), ", \"size\": {}, \"sha256\": \"{}\", \"storage\": \"{}\"",
                       bundle.Size, bundle.Sha256, StorageName(bundle.Storage));
        // An empty version marks a bundle without a codec; ReadCodec refuses an empty one, so it
        // must not be written.
        if (!bundle.Codec.Zstd.empty()) {
            put(",\n  \"codec\": {\"zstd\": ");
            AppendJsonString(out, bundle.Codec.Zstd);
            fmt::format_to(std::back_inserter(out), ", \"level\": {}, \"frame\": {}}}", bundle.Codec.Level,
                           bundle.Codec.FrameSize);
        }
        std::span<const PatchInfo> patches = PatchesOf(bundle);
        for (std::size_t p = 0; p < patches.size(); ++p) {
            // The first patch opens the array, and the end of the bundle closes it only if there
            // were patches.
            put(p == 0 ? ",\n  \"patches\": [{\"from\": \"" : ",\n    {\"from\": \"");
            put(patches[p].From);
            put("\", \"file\": ");
            AppendJsonString(out, patches[p].FileName);
            fmt::format_to(std::back_inserter(out), ", \"size\": {}, \"sha256\": \"{}\"{}}}", patches[p].Size,
                           patches[p].Sha256, patches[p].Plain ? ", \"over\": \"plain\"" : "");
        }
        put(patches.empty() ? "}" : "]}");
    }
    put("\n],\n\"assets\": [");
    for (std::size_t i = 0; i < Assets.size(); ++i) {
        const AssetInfo& asset = Assets[i];
        put(i == 0 ? "\n{\"location\": " : ",\n{\"location\": ");
        AppendJsonString(out, asset.Location);
        fmt::format_to(std::back_inserter(out), ", \"kind\": \"{}\", \"bundle\": ", KindName(asset.Kind));
        // An asset holds its bundle's index, but the document names the bundle. `at` throws for an
        // index outside the list instead of reading past it.
        AppendJsonString(out, Bundles.at(asset.Bundle).Name);
        put("}");
    }
    put("\n]\n}\n");
    return fmt::to_string(out);
}

} // namespace zorvik::assets
