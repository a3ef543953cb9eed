#pragma once

#include <string>

namespace zorvik::web {

// What every request of the launcher says it is: "zorvik-launcher/<version> (<system> <machine>)", so that a
// content server's logs can tell launchers and their versions from other clients.
[[nodiscard]] const std::string& UserAgent();

} // namespace zorvik::web
