#include "hotupdate/FsmLoadHotUpdateDll.h"

#include "hotupdate/HotUpdateManager.h"
#include "hotupdate/ModuleList.h"
#include "patch/server/PublicData.h"
#include "patch/states/FsmClearCache.h"
#include "runtime/base/Log.h"
#include "runtime/base/TypeName.h"
#include "runtime/engine/ComponentCall.h"
#include "runtime/modules/MetadataLoader.h"
#include "runtime/modules/ModuleVerifier.h"
#include "runtime/tasks/Scheduler.h"

#include <set>

namespace zorvik {

namespace {

constexpr modules::MetadataMode MetadataLoadMode = modules::MetadataMode::SuperSet;

} // namespace

tasks::Task<> FsmLoadHotUpdateDll::OnEnter() {
    kit::SingletonManager::CreateSingleton<HotUpdateManager>();
    co_await LoadMetadataForAOTAssemblies();
    co_await LoadHotUpdateAssemblies();
    _machine->ChangeState<FsmClearCache>();
}

tasks::Task<> FsmLoadHotUpdateDll::LoadMetadataForAOTAssemblies() {
    HotUpdatePackage* package = HotUpdatePackage::Find(PublicData::PackageName);
    if (!package) {
        base::Log::Info("包获取失败");
        co_return;
    }
    // The string made from the literal is a temporary that LoadModuleList holds by reference;
    // awaiting it in the same expression keeps it alive until the list has been read.
    auto names = co_await LoadModuleList(*package, "AOTDLLList");
    if (!names)
        co_return;
    for (const std::string& name : *names) {
        auto file = co_await LoadRawFile(*package, name);
        auto bytes = file->Bytes();
        // Bytes alone decides here: a file that could not be had has none, so this module is
        // skipped and the next one tried.
        if (!bytes)
            continue;
        // Bound first: GCC 12 miscompiles a co_await inside an if condition.
        auto authentic = co_await IsAuthentic(*package, name, *bytes);
        if (!authentic)
            continue;
        auto result = modules::MetadataLoader::LoadMetadataForAOTAssembly(*bytes, MetadataLoadMode);
        base::Log::Info(fmt::format("LoadMetadataForAOTAssembly:{}. mode:{} ret:{}", name,
                                    modules::MetadataModeName(MetadataLoadMode),
                                    modules::MetadataResultName(result)));
    }
}

tasks::Task<> FsmLoadHotUpdateDll::LoadHotUpdateAssemblies() {
    HotUpdatePackage* package = HotUpdatePackage::Find(PublicData::PackageName);
    if (!package) {
        base::Log::Info("包获取失败");
        co_return;
    }
    auto names = co_await LoadModuleList(*package, "HotUpdateDLLList");
    if (!names)
        co_return;
    auto& assemblies = HotUpdateManager::Instance()->HotUpdateAssemblies;
    std::set<std::string> loadedHashes;
    for (const std::string& name : *names) {
        // A second copy of a module would bring its types twice and could not be kept under its name.
        if (assemblies.contains(name)) {
            base::Log::Error(fmt::format("热更新Dll重复:{}", name));
            co_return;
        }
        auto file = co_await LoadRawFile(*package, name);
        if (!file->Succeeded()) {
            base::Log::Info("资源加载失败" + name);
            co_return;
        }
        auto bytes = file->Bytes();
        if (!bytes) {
            base::Log::Info("获取Dll数据失败");
            co_return;
        }
        auto hash = co_await IsAuthentic(*package, name, *bytes);
        if (!hash)
            co_return;
        // The same bytes under a second name would run the module's code twice.
        if (!loadedHashes.insert(*hash).second) {
            base::Log::Error(fmt::format("热更新Dll重复:{}", name));
            co_return;
        }
        auto loaded = modules::CodeModule::Load(name, *bytes, *hash);
        if (!loaded) {
            base::Log::Error(fmt::format("加载热更新Dll失败:{} {}", name, loaded.Error()));
            co_return;
        }
        // The module's own code runs here for the first time; what it throws is a failed load, and the flow
        // goes on without it.
        std::optional<base::Result<modules::TypeList>> listed;
        try {
            listed.emplace(loaded.Value()->GetTypes());
        } catch (...) {
            base::Log::Error(fmt::format("加载热更新Dll失败:{} {}", name, engine::CurrentExceptionText()));
            co_return;
        }
        assemblies[name] = loaded.Value();
        auto& types = *listed;
        if (!types) {
            base::Log::Error(fmt::format("热更新Dll类型解析失败:{} {}", name, types.Error()));
            co_return;
        }
        base::Log::Info(base::TypeName(typeid(types.Value())));
        base::Log::Info("加载热更新Dll:" + name);
    }
    HotUpdateManager::Instance()->AllModulesLoaded = true;
}

tasks::Task<std::optional<std::vector<std::string>>>
FsmLoadHotUpdateDll::LoadModuleList(HotUpdatePackage& package, const std::string& location) {
    auto file = co_await LoadRawFile(package, location);
    if (!file->Succeeded()) {
        base::Log::Error(fmt::format("模块列表加载失败:{}", location));
        co_return std::nullopt;
    }
    auto names = module_list::Parse(file->Text());
    if (!names) {
        base::Log::Error(fmt::format("{}:{}", names.Error(), location));
        co_return std::nullopt;
    }
    co_return std::move(names.Value());
}

// Suspends until the load has finished, well or badly, so callers must check Succeeded or Bytes on
// the returned handle. The predicate holds its own shared pointer, which keeps the handle alive
// during the wait.
tasks::Task<std::shared_ptr<HotUpdatePackage::RawFileHandle>>
FsmLoadHotUpdateDll::LoadRawFile(HotUpdatePackage& package, const std::string& location) {
    auto handle = package.LoadRawFileAsync(location);
    // A named awaiter: GCC 12 destroys a lambda temporary in a co_await expression twice.
    auto loaded = tasks::WaitUntil([handle] { return handle->IsDone(); });
    co_await loaded;
    co_return handle;
}

// Two checks must both pass. The signature covers only the bytes and not the name, so the release
// check then ties those bytes to this location.
tasks::Task<std::optional<std::string>>
FsmLoadHotUpdateDll::IsAuthentic(HotUpdatePackage& package, const std::string& name, const Bytes& bytes) {
    auto file = co_await LoadRawFile(package, modules::SignatureLocation(name));
    // A missing signature file turns into a failed status, so it is logged the same way as a bad
    // signature.
    auto signature = file->Succeeded() ? file->Bytes() : std::nullopt;
    base::Status verified = signature ? modules::ModuleVerifier::BuiltIn().Verify(bytes, *signature)
                                      : base::Status::Fail("no signature");
    if (!verified) {
        base::Log::Error(fmt::format("模块签名校验失败:{} ({})", name, verified.Error()));
        co_return std::nullopt;
    }
    auto released = package.CheckReleasedModule(name, bytes);
    if (!released) {
        base::Log::Error(fmt::format("模块签名校验失败:{} ({})", name, released.Error()));
        co_return std::nullopt;
    }
    co_return released.Value();
}

} // namespace zorvik
