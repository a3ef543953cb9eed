/*
 * Runs the module loading state on a small machine of its own and keeps what the log and the
 * package held when the next state was entered. A test first fills the package with signed files
 * and lists, then calls Run, then reads the results. The state observer links the two halves: it
 * takes the copies and ends the frame loop.
 */
#include "LoadFlow.h"

#include "hotupdate/FsmLoadHotUpdateDll.h"
#include "hotupdate/HotUpdateManager.h"
#include "patch/states/FsmClearCache.h"
#include "runtime/engine/ui/Text.h"
#include "runtime/modules/ModuleVerifier.h"

#include <fstream>

namespace zorvik::hotupdate_testing {

LoadFlow::LoadFlow(std::string signingKey) : _key(std::move(signingKey)) {
    _machine.AddNode<FsmLoadHotUpdateDll>();
    _machine.AddNode<FsmClearCache>();
    // The observer hears of every machine, including one that a loaded module starts, so the
    // address is compared too. The log and requests are copied because both can grow after this
    // moment.
    kit::StateMachine::SetObserver(
        [this](const kit::StateMachine& machine, const kit::IStateNode*, const kit::IStateNode& entered) {
            if (&machine != &_machine || typeid(entered) != typeid(FsmClearCache))
                return;
            _reached = true;
            _lines = _world.Log().Lines();
            _requests = _package.Requests();
        });
}

LoadFlow::~LoadFlow() {
    // The observer holds this object's address, so it must go before the object does.
    kit::StateMachine::SetObserver({});
}

void LoadFlow::AddSigned(const std::string& location, const module_testing::Bytes& bytes) {
    // The file, its signature and the released module entry all come from the same bytes, so they
    // agree with each other.
    _package.AddFile(location, bytes);
    _package.AddFile(modules::SignatureLocation(location), module_testing::Sign(bytes, _key));
    _package.AddReleasedModule(location, bytes);
}

void LoadFlow::AddList(const std::string& location, const std::vector<std::string>& names) {
    _package.AddText(location, Json(names));
}

void LoadFlow::Run(int maxFrames) {
    _machine.Run<FsmLoadHotUpdateDll>();
    // The frame limit makes a stuck flow end with _reached still false instead of looping forever.
    for (int frame = 0; frame < maxFrames && !_reached; ++frame)
        _world.Step();
}

std::vector<std::string> LoadFlow::LoadedModuleNames() const {
    std::vector<std::string> names;
    for (const auto& [name, module] : HotUpdateManager::Instance()->HotUpdateAssemblies)
        names.push_back(name);
    return names;
}

bool ReachedTheLoader(const std::string& moduleName) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // Linux lists a memory file as "/memfd:name (deleted)". The space after the name keeps "Game"
    // from matching "Game.so".
    while (std::getline(maps, line))
        if (line.find("/memfd:" + moduleName + " ") != std::string::npos)
            return true;
    return false;
}

std::string Json(const std::vector<std::string>& names) {
    std::string json = "[";
    for (const std::string& name : names)
        json += (json.size() > 1 ? ",\"" : "\"") + name + "\"";
    return json + "]";
}

std::string TextAt(engine::GameObject& root, const char* path) {
    engine::GameObject* line = root.Find(path);
    // A missing object and an object without a Text component give the same result.
    return line && line->GetComponent<engine::Text>() ? line->GetComponent<engine::Text>()->GetText()
                                                      : "<none>";
}

} // namespace zorvik::hotupdate_testing
