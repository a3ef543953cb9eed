#include "patch/states/BuiltinAssetsHelper.h"
#include "patch/states/FsmInitialize.h"
#include "runtime/assets/AssetSystem.h"

namespace zorvik {

bool FsmInitialize::GameQueryServices::QueryBuiltinAssets(const std::string& fileName) {
    return BuiltinAssetsHelper::FileExists(std::string(assets::AssetSystem::BuiltinFolderName()) + "/" +
                                           fileName);
}

} // namespace zorvik
