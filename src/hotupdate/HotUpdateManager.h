#pragma once

#include "runtime/kit/SingletonManager.h"
#include "runtime/modules/CodeModule.h"

#include <map>
#include <memory>
#include <string>

namespace zorvik {

// Holds the game's loaded code modules for the game's code to look up by name. Created by the patch flow
// when it loads the modules; lives for the process.
class HotUpdateManager : public kit::SingletonInstance<HotUpdateManager>, public kit::ISingleton {
public:
    // Module name, exactly as the module list writes it, to the loaded module; filled in list order and
    // never cleared.
    std::map<std::string, std::shared_ptr<modules::CodeModule>> HotUpdateAssemblies;
    // Every module of the game's module list loaded: false while they load, and for good when the list or a
    // module of it could not be loaded (a refused signature, a damaged bundle), so the game's code is not
    // whole even though the flow goes on.
    bool AllModulesLoaded = false;

    tasks::Task<> OnCreate(std::any createParam) override;
    tasks::Task<> OnUpdate() override;
    tasks::Task<> OnDestroy() override;
};

} // namespace zorvik
