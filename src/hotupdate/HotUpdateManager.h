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

    tasks::Task<> OnCreate(std::any createParam) override;
    tasks::Task<> OnUpdate() override;
    tasks::Task<> OnDestroy() override;
};

} // namespace zorvik
