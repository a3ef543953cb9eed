#include "LauncherWindow.h"

#include "LauncherOptions.h"
#include "runtime/engine/frontend/window/WindowFrontEnd.h"

namespace zorvik {

using engine::frontend::WindowFrontEnd;

bool LauncherDisplayNamed() {
    return WindowFrontEnd::DisplayNamed();
}

base::Result<std::unique_ptr<engine::FrontEnd>> OpenLauncherWindow() {
    using Opened = base::Result<std::unique_ptr<engine::FrontEnd>>;
    WindowFrontEnd::Options options;
    options.title = "zorvik-launcher";
    options.displayLostStatus = ExitDisplayLost;
    auto window = WindowFrontEnd::Open(std::move(options));
    if (!window)
        return Opened::Fail(window.Error());
    return Opened(std::move(window.Value()));
}

} // namespace zorvik
