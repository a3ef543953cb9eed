/*
 * Fills two version labels once in Awake, then polls for Escape in each Update.
 */
#include "HomeScreen.h"

#include "boot/PatchManager.h"
#include "patch/server/PublicData.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/ui/Text.h"

#include <fmt/format.h>

namespace {

// A missing child or one without a Text is skipped silently.
void SetLine(engine::GameObject& screen, const char* path, std::string text) {
    if (engine::GameObject* line = screen.Find(path))
        if (auto* label = line->GetComponent<engine::Text>())
            label->SetText(std::move(text));
}

} // namespace

void HomeScreen::Awake() {
    PatchManager* patch = PatchManager::Instance();
    // The null test must come first; no manager or an empty version shows "-".
    std::string packageVersion = patch && !patch->PackageVersion().empty() ? patch->PackageVersion() : "-";
    SetLine(Owner(), "txt_resource_version", fmt::format("Resource version: {}", PublicData::Version));
    SetLine(Owner(), "txt_package_version", fmt::format("Package version: {}", packageVersion));
}

void HomeScreen::Update() {
    auto& world = engine::Engine::Get();
    if (world.Input().GetKeyDown(engine::Key::Escape))
        world.Quit(0);
}
