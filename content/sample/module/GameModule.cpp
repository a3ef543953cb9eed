// The sample game's code module: its entry point registers the game's component types with the engine.
#include "GameStart.h"
#include "HomeScreen.h"
#include "runtime/modules/ModuleTypes.h"

namespace sample_game {

ZORVIK_MODULE_TYPES(types) {
    types->Add<GameStart>("GameStart");
    types->Add<HomeScreen>("HomeScreen");
}

} // namespace sample_game
