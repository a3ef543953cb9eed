#include "runtime/modules/CodeModule.h"

#include "ModuleTesting.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/engine/ComponentRegistry.h"
#include "runtime/modules/SealedMemoryFile.h"
#include "support/TempFolder.h"
#include "support/World.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace zorvik {

namespace code_module_test {

using module_testing::Bytes;
using module_testing::ReadFile;
using testing_support::TempFolder;

// A module's bytes with `tag` appended: the dynamic loader ignores what follows the last segment, and a
// module with other bytes is another module to the loader, which gives the same bytes loaded again the module
// already loaded.
Bytes Tagged(const char* path, std::string_view tag) {
    Bytes bytes = ReadFile(path);
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    return bytes;
}

base::Result<std::shared_ptr<modules::CodeModule>> Load(std::string name, const Bytes& bytes) {
    return modules::CodeModule::Load(std::move(name), bytes, assets::download::Sha256Hex(bytes));
}

// The line of /proc/self/maps that maps `address`.
std::string MappingOf(const void* address) {
    // Lines start with a hexadecimal range such as "1000-2000", whose end is exclusive: 0x1fff
    // belongs to it and 0x2000 does not. An address outside the listed ranges gives an empty
    // string.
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

// Distinct files (device and inode) mapped into the process whose path contains `text`.
std::size_t MappedFiles(std::string_view text) {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line))
        if (line.find(text) != std::string::npos) {
            std::istringstream fields(line);
            std::string range, mode, offset, device, inode;
            fields >> range >> mode >> offset >> device >> inode;
            files.insert(device + " " + inode);
        }
    return files.size();
}

class StoredInPrivateFiles : public ::testing::Test {
protected:
    StoredInPrivateFiles() { modules::CodeModule::StoreInPrivateFiles(_folder / "code"); }
    ~StoredInPrivateFiles() override { modules::CodeModule::StoreInSealedMemoryFiles(); }

    [[nodiscard]] bool FolderIsEmpty() const { return std::filesystem::is_empty(_folder / "code"); }

    TempFolder _folder;
};

TEST(CodeModuleTest, LoadsFromBytesThroughAnAnonymousMemoryFile) {
    auto loaded = Load("Sample/First.so", Tagged(SAMPLE_MODULE, "memory file"));
    ASSERT_TRUE(loaded) << loaded.Error();
    void* symbol = loaded.Value()->Symbol("SampleModuleAwakenings");
    ASSERT_NE(symbol, nullptr);

    Dl_info info{};
    ASSERT_NE(dladdr(symbol, &info), 0);
    EXPECT_STRNE(info.dli_fname, SAMPLE_MODULE);
    std::string mapping = MappingOf(symbol);
    EXPECT_NE(mapping.find("/memfd:Sample/First.so"), std::string::npos) << mapping;
}

// bionic declares memfd_create only from API level 30; below it the loader makes the system call itself.
TEST(CodeModuleTest, TheSystemCallMakesTheSameSealedMemoryFileAsTheWrapper) {
    const Bytes bytes = Tagged(SAMPLE_MODULE, "system call");
    for (auto call : {modules::MemoryFileCall::LibraryWrapper, modules::MemoryFileCall::SystemCall}) {
        auto file = modules::WriteSealedMemoryFile("Sealed.so", bytes, call);
        ASSERT_TRUE(file) << file.Error();
        int seals = fcntl(file->Get(), F_GET_SEALS);
        EXPECT_EQ(seals, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
        EXPECT_TRUE(file->Check(assets::download::Sha256Hex(bytes)));
        EXPECT_LT(write(file->Get(), "x", 1), 0) << "a sealed file takes no byte";
    }
}

TEST(CodeModuleTest, ListingTypesRegistersThemOnceAndTemplatesCanUseThem) {
    testing_support::World world;
    auto loaded = Load("Sample.so", Tagged(SAMPLE_MODULE, "types"));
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

TEST(CodeModuleTest, RefusesWhatIsNotALoadableModuleOrNotTheReleasedBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string sha256;
        const char* reason;
    };
    const std::string text = "not a shared object";
    const Bytes unresolved = ReadFile(UNRESOLVED_MODULE);
    const Bytes sample = Tagged(SAMPLE_MODULE, "not released");
    const Case cases[] = {
        {"empty", {}, assets::download::Sha256Hex({}), "dlopen"},
        {"text", Bytes(text.begin(), text.end()),
         assets::download::Sha256Hex(Bytes(text.begin(), text.end())), "dlopen"},
        {"unresolved symbol", unresolved, assets::download::Sha256Hex(unresolved), "ZorvikFunctionNoHostHas"},
        {"other bytes than released", sample, assets::download::Sha256Hex(unresolved),
         "does not hold the bytes the signed release names"},
    };
    for (auto storage :
         {modules::CodeModule::Storage::SealedMemoryFile, modules::CodeModule::Storage::PrivateFile}) {
        TempFolder folder;
        if (storage == modules::CodeModule::Storage::PrivateFile)
            modules::CodeModule::StoreInPrivateFiles(folder / "code");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            auto loaded = modules::CodeModule::Load(c.what, c.bytes, c.sha256);
            ASSERT_FALSE(loaded);
            EXPECT_NE(loaded.Error().find(c.reason), std::string::npos) << loaded.Error();
        }
        modules::CodeModule::StoreInSealedMemoryFiles();
        if (storage == modules::CodeModule::Storage::PrivateFile) {
            EXPECT_TRUE(std::filesystem::is_empty(folder / "code"))
                << "a refused module leaves no file behind";
        }
    }
    auto after = Load("After.so", Tagged(SAMPLE_MODULE, "after a refusal"));
    EXPECT_TRUE(after) << after.Error();
}

TEST(CodeModuleTest, EachLoadBringsItsOwnBytesAlsoAfterAnother) {
    ASSERT_TRUE(Load("Before.so", Tagged(SAMPLE_MODULE, "before")));
    auto loaded = Load("After.so", Tagged(NO_ENTRY_MODULE, "after"));
    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_NE(loaded.Value()->Symbol("NoEntryModuleAnswer"), nullptr);
    EXPECT_EQ(loaded.Value()->Symbol("SampleModuleAwakenings"), nullptr);
}

// A second engine in the same process runs the flow again: the same bytes give the module already loaded, its
// code mapped once and its entry point run once.
TEST(CodeModuleTest, TheSameBytesLoadedAgainAreTheModuleAlreadyLoaded) {
    const Bytes bytes = Tagged(SAMPLE_MODULE, "twice");
    auto first = Load("Twice.so", bytes);
    ASSERT_TRUE(first) << first.Error();
    auto second = Load("Twice/Again.so", bytes);
    ASSERT_TRUE(second) << second.Error();
    EXPECT_EQ(first.Value(), second.Value());
    EXPECT_EQ(second.Value()->Name(), "Twice.so");
    EXPECT_EQ(MappedFiles("/memfd:Twice"), 1u);
}

TEST(CodeModuleTest, AModuleWithoutTheEntryPointHasNoTypesToList) {
    auto loaded = Load("NoEntry.so", Tagged(NO_ENTRY_MODULE, "no entry"));
    ASSERT_TRUE(loaded) << loaded.Error();
    auto types = loaded.Value()->GetTypes();
    ASSERT_FALSE(types);
    EXPECT_EQ(types.Error(), "NoEntry.so exports no ZorvikModuleRegisterTypes");
}

TEST_F(StoredInPrivateFiles, LoadsThroughAReadOnlyFileOpenedOnceAndLeavesNoFile) {
    const Bytes bytes = Tagged(SAMPLE_MODULE, "private file");
    auto file = modules::PrivateModuleFile::Write(_folder / "code", bytes);
    ASSERT_TRUE(file) << file.Error();
    struct stat status {};
    ASSERT_EQ(stat(file->Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0400u) << "read-only, for the owner only";
    EXPECT_EQ(fcntl(file->Descriptor().Get(), F_GETFL) & O_ACCMODE, O_RDONLY);
    const std::string path = file->Path().string();

    auto loaded =
        modules::CodeModule::Load("Private.so", std::move(file.Value()), assets::download::Sha256Hex(bytes));
    ASSERT_TRUE(loaded) << loaded.Error();
    std::string mapping = MappingOf(loaded.Value()->Symbol("SampleModuleAwakenings"));
    EXPECT_NE(mapping.find(path + " (deleted)"), std::string::npos) << mapping;
    EXPECT_TRUE(FolderIsEmpty()) << "the file's name goes once the module is loaded";

    // Loaded through the setting, the same way.
    auto setting = Load("Private/Setting.so", Tagged(SAMPLE_MODULE, "private setting"));
    ASSERT_TRUE(setting) << setting.Error();
    EXPECT_NE(MappingOf(setting.Value()->Symbol("SampleModuleAwakenings")).find((_folder / "code").string()),
              std::string::npos);
    EXPECT_TRUE(FolderIsEmpty());
}

// Bytes changed in the file before the check through its descriptor are refused.
TEST_F(StoredInPrivateFiles, AFileChangedBeforeTheCheckIsRefused) {
    const Bytes bytes = Tagged(SAMPLE_MODULE, "changed before");
    auto file = modules::PrivateModuleFile::Write(_folder / "code", bytes);
    ASSERT_TRUE(file) << file.Error();
    // Another writer with the owner's rights (or root) changes one byte in place.
    std::filesystem::permissions(file->Path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    {
        std::fstream change(file->Path(), std::ios::in | std::ios::out | std::ios::binary);
        change.seekp(static_cast<std::streamoff>(bytes.size() - 1));
        change.put('X');
    }
    auto loaded =
        modules::CodeModule::Load("Changed.so", std::move(file.Value()), assets::download::Sha256Hex(bytes));
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.Error().find("does not hold the bytes the signed release names"), std::string::npos)
        << loaded.Error();
}

// After the check, another file put at the path (a swap) changes nothing: the module comes from the
// descriptor that was checked.
TEST_F(StoredInPrivateFiles, AFileSwappedInAfterTheCheckIsNotWhatLoads) {
    const Bytes bytes = Tagged(SAMPLE_MODULE, "swapped after");
    auto file = modules::PrivateModuleFile::Write(_folder / "code", bytes);
    ASSERT_TRUE(file) << file.Error();
    const std::string sha256 = assets::download::Sha256Hex(bytes);
    ASSERT_TRUE(file->Descriptor().Check(sha256));

    const Bytes other = Tagged(NO_ENTRY_MODULE, "swapped in");
    std::filesystem::path swapped = _folder / "swapped.so";
    std::ofstream(swapped, std::ios::binary)
        .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
    std::filesystem::rename(swapped, file->Path());

    auto loaded = modules::CodeModule::Load("Swapped.so", std::move(file.Value()), sha256);
    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_NE(loaded.Value()->Symbol("SampleModuleAwakenings"), nullptr) << "the checked module loaded";
    EXPECT_EQ(loaded.Value()->Symbol("NoEntryModuleAnswer"), nullptr) << "not the file swapped in";
}

TEST_F(StoredInPrivateFiles, TheSameBytesTwiceLoadOnceAndWriteNoSecondFile) {
    const Bytes bytes = Tagged(SAMPLE_MODULE, "private twice");
    auto first = Load("PrivateTwice.so", bytes);
    ASSERT_TRUE(first) << first.Error();
    auto second = Load("PrivateTwice/Again.so", bytes);
    ASSERT_TRUE(second) << second.Error();
    EXPECT_EQ(first.Value(), second.Value());
    EXPECT_EQ(MappedFiles((_folder / "code").string()), 1u);
    EXPECT_TRUE(FolderIsEmpty());
}

TEST_F(StoredInPrivateFiles, WithoutAFolderNothingLoads) {
    modules::CodeModule::StoreInPrivateFiles({});
    auto loaded = Load("Nowhere.so", Tagged(SAMPLE_MODULE, "nowhere"));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.Error(), "no private folder for code modules was given");
}

} // namespace code_module_test

} // namespace zorvik
