#pragma once

#include <optional>
#include <string>
#include <vector>

// The launcher's command line.
struct LauncherOptions {
    std::optional<std::string> host;
    std::optional<std::string> cacheDir;
    std::optional<std::string> builtinDir;
    bool headless = false;
    bool yes = false;
    bool help = false;
    bool version = false;
};

// Exit statuses, documented in --help.
enum LauncherExit : int {
    ExitOk = 0,
    ExitUsage = 2,
    // Headless: a message box needs a person (a failure to retry, or a download without --yes).
    ExitNeedsUser = 3,
    // Headless: the app is too old (the forced-update box).
    ExitForcedUpdate = 4,
};

struct ParsedOptions {
    LauncherOptions options;
    std::string error;
};

[[nodiscard]] ParsedOptions ParseLauncherOptions(const std::vector<std::string>& args);
[[nodiscard]] std::string LauncherHelp();
