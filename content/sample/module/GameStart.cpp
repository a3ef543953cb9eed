/*
 * Creates the game start manager unless one already exists, then runs it in either case.
 */
#include "GameStart.h"

#include "hotupdate/HotUpdateGameManager.h"

namespace sample_game {

void GameStart::Start() {
    if (!zorvik::HotUpdateGameManager::Instance())
        zorvik::kit::SingletonManager::CreateSingleton<zorvik::HotUpdateGameManager>();
    zorvik::HotUpdateGameManager::Instance()->Run();
}

} // namespace sample_game
