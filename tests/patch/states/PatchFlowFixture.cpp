/*
 * Prepares the process-wide state the patch flow reads, starts the flow and reads its boxes back
 * from the live window. The constructor directs host, version, network and asset folders to test
 * values before it creates the patch manager, and the destructor resets host, version and network
 * for the next test. Tests serve the version files, call Run, step the world until a condition
 * holds and answer boxes by clicking their real buttons.
 */
#include "PatchFlowFixture.h"

#include "boot/LauncherComponents.h"
#include "patch/messages/PatchEventDefine.h"
#include "patch/server/HttpHelper.h"
#include "patch/server/PublicData.h"
#include "runtime/assets/AssetSystem.h"
#include "runtime/engine/ui/Button.h"
#include "runtime/engine/ui/Text.h"
#include "runtime/kit/SingletonManager.h"
#include "runtime/web/Network.h"
#include "runtime/web/WebDriver.h"

#include <fstream>

namespace zorvik::testing_support {

namespace {

std::vector<engine::GameObject*> ShownBoxObjects() {
    std::vector<engine::GameObject*> boxes;
    engine::GameObject* window = engine::Engine::Get().Find("PatchWindow");
    engine::GameObject* ui = window ? window->Find("UIWindow") : nullptr;
    // Without a window or its UIWindow child, ui is null and the result is simply empty.
    for (std::size_t i = 0; ui && i < ui->ChildCount(); ++i) {
        engine::GameObject& child = ui->Child(i);
        // Inactive children are left out, so a hidden box does not count as shown.
        if (child.ActiveSelf() && child.FindChild("txt_content") && child.FindChild("btn_ok"))
            boxes.push_back(&child);
    }
    return boxes;
}

// Relies on the filter above having found txt_content; the lookup is not checked again.
std::string BoxText(engine::GameObject& box) {
    return box.FindChild("txt_content")->GetComponent<engine::Text>()->GetText();
}

} // namespace

// The initializers run before the body, so the original host is saved before it is overwritten.
PatchFlowFixture::PatchFlowFixture()
    : messages(MessageRecorder::For<
               PatchEventDefine::InitializeFailed, PatchEventDefine::PatchStatesChange,
               PatchEventDefine::FoundUpdateFiles, PatchEventDefine::DownloadProgressUpdate,
               PatchEventDefine::NeedVersionFoceUpdate, PatchEventDefine::PackageVersionUpdateFailed,
               PatchEventDefine::PatchManifestUpdateFailed, PatchEventDefine::WebFileDownloadFailed>()),
      _savedHost(HttpHelper::HttpHost) {
    RegisterLauncherComponents();
    std::filesystem::create_directories(builtinFiles / "cache");
    engine::Application& app = world.Engine().App();
    app.version = "1.1.7";
    app.platform = engine::RuntimePlatform::LinuxPlayer;
    app.builtinFilesPath = builtinFiles;
    HttpHelper::HttpHost = server.Host();
    PublicData::Version = "1.1.7";
    // Fixes the network state, so that the result does not depend on the machine running the
    // tests.
    web::Network::SetReachabilityOverride(web::NetworkReachability::ReachableViaLocalAreaNetwork);
    assets::AssetSystem::Initialize();
    assets::AssetSystem::SetCacheRoot(builtinFiles / "cache");
    assets::AssetSystem::SetStateRoot(builtinFiles / "state");
    // Created last, when the settings above are in place.
    kit::SingletonManager::CreateSingleton<PatchManager>();
}

PatchFlowFixture::~PatchFlowFixture() {
    web::Network::SetReachabilityOverride(std::nullopt);
    HttpHelper::HttpHost = _savedHost;
    PublicData::Version = "1.1.7";
}

// "VERSION.txt" becomes "/CDN/PC/DefaultPackage/Default/VERSION.txt", outside any version's
// folder.
std::string PatchFlowFixture::ServerPath(const std::string& file) {
    return "/CDN/PC/DefaultPackage/Default/" + file;
}

void PatchFlowFixture::ServeVersionFiles(const std::string& version, const std::string& forceUpdateVersion) {
    server.Serve(ServerPath("VERSION.txt"), version);
    server.Serve(ServerPath("FORCE_UPDATE_VERSION.txt"), forceUpdateVersion);
}

void PatchFlowFixture::WriteBuiltinVersion(const std::string& text) {
    std::ofstream(builtinFiles / "VERSION.txt", std::ios::binary) << text;
}

void PatchFlowFixture::Run(assets::EPlayMode mode) {
    PatchManager::Instance()->Run(mode);
}

bool PatchFlowFixture::StepUntil(const std::function<bool()>& done) {
    return testing_support::StepUntil(world, done);
}

std::vector<LogRecorder::Line> PatchFlowFixture::LinesAfter(const std::string& marker) {
    const auto& lines = world.Log().Lines();
    // Finds the first match; the marker itself is left out. A missing marker and one on the last
    // line both give an empty list.
    auto found =
        std::find_if(lines.begin(), lines.end(), [&](const auto& line) { return line.text == marker; });
    if (found == lines.end())
        return {};
    return {found + 1, lines.end()};
}

std::vector<std::string> PatchFlowFixture::ShownBoxes() const {
    std::vector<std::string> texts;
    for (engine::GameObject* box : ShownBoxObjects())
        texts.push_back(BoxText(*box));
    return texts;
}

void PatchFlowFixture::Confirm(const std::string& boxText) {
    for (engine::GameObject* box : ShownBoxObjects())
        if (BoxText(*box) == boxText) {
            // Returns right after the click, which may change the boxes and leave the collected
            // pointers stale.
            box->FindChild("btn_ok")->GetComponent<engine::Button>()->Click();
            return;
        }
    ADD_FAILURE() << "no box shows \"" << boxText << "\"";
}

} // namespace zorvik::testing_support
