#include "LauncherWindow.h"

#include "runtime/engine/frontend/window/WindowFrontEnd.h"

namespace zorvik {

using engine::frontend::WindowFrontEnd;

bool LauncherDisplayNamed() {
    return WindowFrontEnd::DisplayNamed();
}

base::Result<std::unique_ptr<engine::FrontEnd>> OpenLauncherWindow() {
    using Opened = base::Result<std::unique_ptr<engine::FrontEnd>>;
    auto window = WindowFrontEnd::Open({"zorvik-launcher"});
    if (!window)
        return Opened::Fail(window.Error());
    return Opened(std::move(window.Value()));
}

} // namespace zorvik
