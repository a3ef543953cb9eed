/*
 * Creates the HotUpdateGameManager singleton unless one exists, then runs it.
 */
#include "GameStart.h"

#include "hotupdate/HotUpdateGameManager.h"

void GameStart::Start() {
    if (!HotUpdateGameManager::Instance())
        kit::SingletonManager::CreateSingleton<HotUpdateGameManager>();
    HotUpdateGameManager::Instance()->Run();
}
