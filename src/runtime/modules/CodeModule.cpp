#include "runtime/modules/CodeModule.h"

#include "runtime/assets/download/Sha256.h"
#include "runtime/modules/SealedMemoryFile.h"

#include <cctype>
#include <dlfcn.h>
#include <fmt/format.h>
#include <map>

namespace zorvik::modules {

namespace {

using Loaded = base::Result<std::shared_ptr<CodeModule>>;

struct Loader {
#if defined(__ANDROID__)
    CodeModule::Storage storage = CodeModule::Storage::PrivateFile;
#else
    CodeModule::Storage storage = CodeModule::Storage::SealedMemoryFile;
#endif
    // Empty until the host names one.
    std::filesystem::path privateFolder;
    // Every module loaded in this process, by the SHA-256 of its bytes.
    std::map<std::string, std::shared_ptr<CodeModule>, std::less<>> loaded;
};

Loader& TheLoader() {
    static Loader loader;
    return loader;
}

std::string Key(std::string_view sha256) {
    std::string key(sha256);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::shared_ptr<CodeModule> AlreadyLoaded(std::string_view sha256) {
    auto& loaded = TheLoader().loaded;
    auto found = loaded.find(Key(sha256));
    return found == loaded.end() ? nullptr : found->second;
}

} // namespace

void CodeModule::StoreInPrivateFiles(std::filesystem::path folder) {
    TheLoader().storage = Storage::PrivateFile;
    TheLoader().privateFolder = std::move(folder);
}

void CodeModule::StoreInSealedMemoryFiles() {
    TheLoader().storage = Storage::SealedMemoryFile;
}

CodeModule::Storage CodeModule::CurrentStorage() {
    return TheLoader().storage;
}

Loaded CodeModule::Load(std::string name, std::span<const std::uint8_t> bytes, std::string_view sha256) {
    if (auto module = AlreadyLoaded(sha256))
        return module;
    if (TheLoader().storage == Storage::SealedMemoryFile) {
        auto file = WriteSealedMemoryFile(name, bytes);
        if (!file)
            return Loaded::Fail(file.Error());
        return LoadChecked(std::move(name), file.Value(), sha256);
    }
    if (TheLoader().privateFolder.empty())
        return Loaded::Fail("no private folder for code modules was given");
    auto file = PrivateModuleFile::Write(TheLoader().privateFolder, bytes);
    if (!file)
        return Loaded::Fail(file.Error());
    return Load(std::move(name), std::move(file.Value()), sha256);
}

Loaded CodeModule::Load(std::string name, PrivateModuleFile file, std::string_view sha256) {
    if (auto module = AlreadyLoaded(sha256))
        return module;
    return LoadChecked(std::move(name), file.Descriptor(), sha256);
}

Loaded CodeModule::LoadChecked(std::string name, ModuleFileDescriptor& file, std::string_view sha256) {
    if (auto checked = file.Check(sha256); !checked)
        return Loaded::Fail(fmt::format("{}: {}", name, checked.Error()));
    auto handle = file.Load(name);
    if (!handle)
        return Loaded::Fail(handle.Error());
    auto module = std::shared_ptr<CodeModule>(new CodeModule(std::move(name), handle.Value()));
    TheLoader().loaded.emplace(Key(sha256), module);
    return module;
}

base::Result<TypeList> CodeModule::GetTypes() {
    if (_types)
        return *_types;
    auto entry = reinterpret_cast<ModuleEntryPoint>(Symbol(ModuleEntryPointName));
    if (!entry)
        return base::Result<TypeList>::Fail(fmt::format("{} exports no {}", _name, ModuleEntryPointName));
    ModuleTypes types;
    entry(&types);
    _types = types.List();
    return *_types;
}

void* CodeModule::Symbol(const char* name) const {
    return dlsym(_handle, name);
}

} // namespace zorvik::modules
