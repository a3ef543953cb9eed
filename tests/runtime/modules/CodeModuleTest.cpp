#include "runtime/modules/CodeModule.h"

#include "ModuleTesting.h"
#include "runtime/engine/ComponentRegistry.h"
#include "support/World.h"

#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>

namespace zorvik {

namespace {

using module_testing::Bytes;
using module_testing::ReadFile;

// The line of /proc/self/maps that maps `address`.
std::string MappingOf(const void* address) {
    std::ifstream maps("/proc/self/maps");
    auto target = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &begin, &end) == 2 && begin <= target && target < end)
            return line;
    }
    return {};
}

TEST(CodeModuleTest, LoadsFromBytesThroughAnAnonymousMemoryFile) {
    auto loaded = modules::CodeModule::Load("Sample/First.so", ReadFile(SAMPLE_MODULE));
    ASSERT_TRUE(loaded) << loaded.Error();
    void* symbol = loaded.Value()->Symbol("SampleModuleAwakenings");
    ASSERT_NE(symbol, nullptr);

    Dl_info info{};
    ASSERT_NE(dladdr(symbol, &info), 0);
    EXPECT_STRNE(info.dli_fname, SAMPLE_MODULE);
    std::string mapping = MappingOf(symbol);
    EXPECT_NE(mapping.find("/memfd:Sample/First.so"), std::string::npos) << mapping;
}

TEST(CodeModuleTest, ListingTypesRegistersThemOnceAndTemplatesCanUseThem) {
    testing_support::World world;
    auto loaded = modules::CodeModule::Load("Sample.so", ReadFile(SAMPLE_MODULE));
    ASSERT_TRUE(loaded) << loaded.Error();
    auto& module = *loaded.Value();

    auto types = module.GetTypes();
    ASSERT_TRUE(types) << types.Error();
    EXPECT_EQ(types->names, (std::vector<std::string>{"SampleGreeter", "SampleCounter"}));
    EXPECT_EQ(module.GetTypes()->names, types->names);
    ASSERT_TRUE(engine::ComponentRegistry::Instance().Has("SampleCounter"));

    engine::Template source{"Greeting", {}};
    source.root.name = "Greeting";
    source.root.components.push_back({"SampleGreeter", {}});
    ASSERT_TRUE(world.Engine().Instantiate(source));
    auto awakenings = reinterpret_cast<int (*)()>(module.Symbol("SampleModuleAwakenings"));
    EXPECT_EQ(awakenings(), 1);
}

TEST(CodeModuleTest, RefusesWhatIsNotALoadableModule) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    const std::string text = "not a shared object";
    const Case cases[] = {
        {"empty", {}, "dlopen"},
        {"text", Bytes(text.begin(), text.end()), "dlopen"},
        {"unresolved symbol", ReadFile(UNRESOLVED_MODULE), "ZorvikFunctionNoHostHas"},
    };
    for (const Case& c : cases) {
        auto loaded = modules::CodeModule::Load(c.what, c.bytes);
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_NE(loaded.Error().find(c.reason), std::string::npos) << c.what << ": " << loaded.Error();
    }
}

TEST(CodeModuleTest, EachLoadBringsItsOwnBytesAlsoAfterAnother) {
    ASSERT_TRUE(modules::CodeModule::Load("Before.so", ReadFile(SAMPLE_MODULE)));
    auto loaded = modules::CodeModule::Load("After.so", ReadFile(NO_ENTRY_MODULE));
    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_NE(loaded.Value()->Symbol("NoEntryModuleAnswer"), nullptr);
    EXPECT_EQ(loaded.Value()->Symbol("SampleModuleAwakenings"), nullptr);
}

TEST(CodeModuleTest, AModuleWithoutTheEntryPointHasNoTypesToList) {
    auto loaded = modules::CodeModule::Load("NoEntry.so", ReadFile(NO_ENTRY_MODULE));
    ASSERT_TRUE(loaded) << loaded.Error();
    auto types = loaded.Value()->GetTypes();
    ASSERT_FALSE(types);
    EXPECT_EQ(types.Error(), "NoEntry.so exports no ZorvikModuleRegisterTypes");
}

} // namespace

} // namespace zorvik
