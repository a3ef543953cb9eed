// A launcher without a window of its own: the library an app hosts (the app draws), and a build without the
// window's libraries (a cross build for a phone).
#include "LauncherWindow.h"

namespace zorvik {

bool LauncherDisplayNamed() {
    return false;
}

base::Result<std::unique_ptr<engine::FrontEnd>> OpenLauncherWindow() {
    return base::Result<std::unique_ptr<engine::FrontEnd>>::Fail(
        "the window cannot open: this build of the launcher has no window");
}

} // namespace zorvik
