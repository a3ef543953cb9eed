// The hosted launcher has no window of its own: the app that loads the library draws.
#include "LauncherWindow.h"

bool LauncherDisplayNamed() {
    return false;
}

base::Result<std::unique_ptr<engine::FrontEnd>> OpenLauncherWindow() {
    return base::Result<std::unique_ptr<engine::FrontEnd>>::Fail(
        "the window cannot open: the hosted launcher has no window of its own");
}
