/*
 * Fills the home screen's two version lines once on waking, then polls Escape on each update to
 * quit with code 0.
 */
#include "HomeScreen.h"

#include "boot/PatchManager.h"
#include "patch/server/PublicData.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/ui/Text.h"

#include <fmt/format.h>

namespace sample_game {

namespace {

// A missing child or one without a Text component is skipped silently, so the screen still opens
// without that line.
void SetLine(zorvik::engine::GameObject& screen, const char* path, std::string text) {
    if (zorvik::engine::GameObject* line = screen.Find(path))
        if (auto* label = line->GetComponent<zorvik::engine::Text>())
            label->SetText(std::move(text));
}

} // namespace

void HomeScreen::Awake() {
    zorvik::PatchManager* patch = zorvik::PatchManager::Instance();
    // No patch manager and an empty version both show as "-".
    std::string packageVersion = patch && !patch->PackageVersion().empty() ? patch->PackageVersion() : "-";
    SetLine(Owner(), "txt_resource_version",
            fmt::format("Resource version: {}", zorvik::PublicData::Version));
    SetLine(Owner(), "txt_package_version", fmt::format("Package version: {}", packageVersion));
}

void HomeScreen::Update() {
    auto& world = zorvik::engine::Engine::Get();
    if (world.Input().GetKeyDown(zorvik::engine::Key::Escape))
        world.Quit(0);
}

} // namespace sample_game
