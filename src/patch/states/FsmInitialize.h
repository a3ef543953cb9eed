#pragma once

#include "patch/states/PatchStateNode.h"
#include "runtime/assets/DecryptionServices.h"
#include "runtime/assets/InitializeParameters.h"
#include "runtime/assets/PlayMode.h"

namespace zorvik {

// Brings the package "DefaultPackage" to life for the run mode; on success goes on to FsmUpdateVersion, on
// failure warns, sends PatchEventDefine.InitializeFailed and waits for the user's retry. While another
// launcher holds the package's cache, the tip "等待另一个启动器释放资源缓存！" shows and Esc quits.
class FsmInitialize : public PatchStateNode {
public:
    // Decrypts the package's encrypted bundles; created anew for each initialization and owned by the
    // package.
    class GameDecryptionServices : public assets::IDecryptionServices {
    public:
        // Every "offset" bundle's data begins at byte 32.
        std::uint64_t LoadFromFileOffset(const assets::DecryptFileInfo& fileInfo) override;
        // Not supported: throws base::NotImplementedError.
        std::vector<std::uint8_t> LoadFromMemory(const assets::DecryptFileInfo& fileInfo) override;
        // A BundleStream over the file; throws assets::FileStreamError when it cannot be opened.
        std::unique_ptr<assets::FileStream> LoadFromStream(const assets::DecryptFileInfo& fileInfo) override;
        // 1024 bytes.
        std::uint32_t GetManagedReadBufferSize() override;
    };

    // Tells the package which files are among the app's built-in files; owned by the package.
    class GameQueryServices : public assets::IQueryServices {
    public:
        bool QueryBuiltinAssets(const std::string& fileName) override;
    };

    tasks::Task<> OnEnter() override;
    // Creates or finds the package, initializes it and chooses the next step.
    tasks::Task<> InitPackage();

    // The parameters handed to the package in `playMode`, with new service objects.
    [[nodiscard]] static assets::InitializeParameters BuildParameters(assets::EPlayMode playMode);
};

} // namespace zorvik
