#include "runtime/java/JniAppActivity.h"

#include "runtime/java/EnginePlayer.h"
#include "runtime/java/JavaCall.h"
#include "runtime/java/JavaVm.h"

namespace zorvik::java {

bool JniAppActivity::CheckAssetExist(const std::string& path) {
    return Call<bool>(_activity, "CheckAssetExist", path);
}

bool JniAppActivity::InstallCurrent() {
    // Checked first, since Vm::Env throws without a VM.
    if (!Vm::Available())
        return false;
    auto activity = EnginePlayer::CurrentActivity();
    if (!activity)
        return false;
    SetCurrent(std::make_shared<JniAppActivity>(std::move(*activity)));
    return true;
}

} // namespace zorvik::java
