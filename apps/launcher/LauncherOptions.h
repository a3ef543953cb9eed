#pragma once

#include "CommandLine.h"
#include "LogOptions.h"

#include <memory>
#include <optional>
#include <string>

namespace zorvik {

// The launcher's command line.
struct LauncherOptions {
    std::optional<std::string> host;
    std::optional<std::string> cacheDir;
    std::optional<std::string> stateDir;
    std::optional<std::string> builtinDir;
    std::optional<std::string> caFile;
    bool headless = false;
    bool yes = false;
    cli::LogOptions log;
    // Force the window or the terminal; by default the window when a display is there, else the terminal.
    bool window = false;
    bool terminal = false;
};

// Exit statuses, documented in --help.
enum LauncherExit : int {
    ExitOk = cli::ExitOk,
    ExitUsage = cli::ExitUsage,
    // Headless: a message box needs a person (a failure to retry, or a download without --yes).
    ExitNeedsUser = 3,
    // Headless: the app is too old (the forced-update box).
    ExitForcedUpdate = 4,
    // The window's display went away (the display server ended or the connection to it broke).
    ExitDisplayLost = 6,
};

// The launcher's command line, filling `options` when parsed. `options` must outlive it.
[[nodiscard]] std::unique_ptr<cli::CommandLine> LauncherCommandLine(LauncherOptions& options);

} // namespace zorvik
