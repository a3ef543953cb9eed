/*
 * Builds the text on the first call and returns that same string afterwards; if uname fails,
 * "unknown" replaces the system and machine.
 */
#include "runtime/web/UserAgent.h"

#include <fmt/format.h>
#include <sys/utsname.h>

namespace zorvik::web {

const std::string& UserAgent() {
    static const std::string agent = [] {
        utsname system{};
        std::string platform =
            ::uname(&system) == 0 ? fmt::format("{} {}", system.sysname, system.machine) : "unknown";
        return fmt::format("zorvik-launcher/{} ({})", ZORVIK_APP_VERSION, platform);
    }();
    return agent;
}

} // namespace zorvik::web
