/*
 * Checks how metadata images are judged against the modules built into the app. One test runs the
 * build's own images through LoadMetadataForAOTAssembly, which compares them with the real module
 * list. Another gives Check hand-written JSON and a small module table of its own, so that each
 * refusal can be provoked on purpose. The last pins the names used in log lines.
 */
#include "runtime/modules/MetadataLoader.h"

#include "ModuleTesting.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace zorvik {

namespace {

using modules::MetadataMode;
using modules::MetadataResult;

std::vector<std::uint8_t> Image(const std::string& json) {
    return {json.begin(), json.end()};
}

TEST(MetadataLoaderTest, TheBuildsImagesMatchTheAppInBothModes) {
    std::size_t images = 0;
    // The directory has to exist: directory_iterator throws when it cannot open it, which fails
    // the test.
    for (const auto& entry : std::filesystem::directory_iterator(METADATA_IMAGE_DIR)) {
        if (!entry.path().string().ends_with(".meta.json"))
            continue;
        ++images;
        auto image = module_testing::ReadFile(entry.path());
        for (MetadataMode mode : {MetadataMode::Consistent, MetadataMode::SuperSet})
            EXPECT_EQ(modules::MetadataLoader::LoadMetadataForAOTAssembly(image, mode), MetadataResult::OK)
                << entry.path() << " " << modules::MetadataModeName(mode);
    }
    // Without these counts the test would pass on a directory with no images, since the loop would
    // then check nothing.
    EXPECT_EQ(images, modules::BuiltInModuleInterfaces().size());
    EXPECT_EQ(images, 5u);
}

TEST(MetadataLoaderTest, ChecksTheImageAgainstTheBuiltInModule) {
    const std::string_view symbols[] = {"a", "b", "c"};
    const modules::ModuleInterface builtIn[] = {{"lib", "2", symbols}};
    struct Case {
        const char* image;
        MetadataResult superset;
        MetadataResult consistent;
    };
    // Each row gives the SuperSet result first, then the Consistent one. An image listing a and b
    // of the built-in a, b, c passes as SuperSet but not as Consistent, and one that adds d gives
    // MissingSymbols as SuperSet. The order of symbols does not count: c, a, b passes both.
    const Case cases[] = {
        {R"({"format":1,"module":"lib","version":"2","symbols":["c","a","b"]})", MetadataResult::OK,
         MetadataResult::OK},
        {R"({"format":1,"module":"lib","version":"2","symbols":["a","b"]})", MetadataResult::OK,
         MetadataResult::InterfaceMismatch},
        {R"({"format":1,"module":"lib","version":"1","symbols":["a","b","c"]})", MetadataResult::OK,
         MetadataResult::InterfaceMismatch},
        {R"({"format":1,"module":"lib","version":"2","symbols":["a","b","c","d"]})",
         MetadataResult::MissingSymbols, MetadataResult::InterfaceMismatch},
        {R"({"format":1,"module":"other","version":"2","symbols":[]})", MetadataResult::UnknownModule,
         MetadataResult::UnknownModule},
        {R"({"format":2,"module":"lib","version":"2","symbols":["a"]})", MetadataResult::BadImageFormat,
         MetadataResult::BadImageFormat},
        {R"({"format":1,"module":"lib","version":"2","symbols":["a",3]})", MetadataResult::BadImageFormat,
         MetadataResult::BadImageFormat},
        {R"({"format":1,"module":"lib","symbols":["a"]})", MetadataResult::BadImageFormat,
         MetadataResult::BadImageFormat},
        {"\x7f"
         "ELF not json",
         MetadataResult::BadImageFormat, MetadataResult::BadImageFormat},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modules::MetadataLoader::Check(Image(c.image), MetadataMode::SuperSet, builtIn), c.superset)
            << c.image;
        EXPECT_EQ(modules::MetadataLoader::Check(Image(c.image), MetadataMode::Consistent, builtIn),
                  c.consistent)
            << c.image;
    }
    // Uses the image that passes in both modes, so the mode value 7 is the only thing left to
    // refuse.
    EXPECT_EQ(modules::MetadataLoader::Check(Image(cases[0].image), static_cast<MetadataMode>(7), builtIn),
              MetadataResult::InvalidMode);
}

TEST(MetadataLoaderTest, NamesTheModesAndResultsForTheLog) {
    EXPECT_EQ(modules::MetadataModeName(MetadataMode::SuperSet), "SuperSet");
    EXPECT_EQ(modules::MetadataModeName(MetadataMode::Consistent), "Consistent");
    // The number is pinned along with the name, so renumbering the enum fails here.
    EXPECT_EQ(static_cast<int>(MetadataMode::SuperSet), 1);
    EXPECT_EQ(modules::MetadataResultName(MetadataResult::OK), "OK");
    EXPECT_EQ(modules::MetadataResultName(MetadataResult::MissingSymbols), "MissingSymbols");
}

} // namespace

} // namespace zorvik
