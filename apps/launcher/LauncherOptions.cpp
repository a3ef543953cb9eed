#include "LauncherOptions.h"

#include <fmt/format.h>

ParsedOptions ParseLauncherOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    LauncherOptions& options = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                parsed.error = fmt::format("{} needs a value", arg);
                return;
            }
            into = args[++i];
        };
        if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else if (arg == "--headless")
            options.headless = true;
        else if (arg == "--yes")
            options.yes = true;
        else if (arg == "--host")
            value(options.host);
        else if (arg == "--cache")
            value(options.cacheDir);
        else if (arg == "--builtin")
            value(options.builtinDir);
        else
            parsed.error = fmt::format("unknown argument: {}", arg);
        if (!parsed.error.empty())
            break;
    }
    return parsed;
}

std::string LauncherHelp() {
    return R"(Usage: zorvik-launcher [--host URL] [--cache DIR] [--builtin DIR] [--headless] [--yes]

Brings the game's content and code up to date from the content server, then starts the game.

Options:
  --host URL     content server (default: the build's setting, see --version); an address
                 without a scheme is an HTTP address
  --cache DIR    local content cache (default: $XDG_CACHE_HOME/zorvik-launcher, else ~/.cache/zorvik-launcher)
  --builtin DIR  the app's built-in files, as `zorvik-content build` lays them out under OUT/builtin
                 (default: the folder "builtin" beside this program)
  --headless     draw nothing: print each tip and each message box as one line on stdout; once the
                 patch flow has completed (home scene loaded, patch window gone, the game given its
                 second to start) the launcher quits with status 0
  --yes          headless: confirm the download box
  --version      print the app's version and the default host, then exit
  -h, --help     print this help, then exit

Without --headless the launcher takes the whole terminal: the tips line, a progress bar and the
message boxes, newest on top. Enter or y presses the top box's confirm button, Esc or n its cancel
(quit) button; Ctrl-C quits at any time.

Every log line goes to stderr as "[level] text"; on the full-screen terminal the last line shows at
the bottom and all of them are written to stderr when the screen closes.

Exit status:
  0    the game ran and quit, the headless patch flow completed, the user quit from a message box,
       or --help/--version
  2    bad command line, or no terminal for the full-screen front end
  3    headless: a message box needed a person (a failure to retry, or a download without --yes)
  4    headless: the app is too old for the content server (forced update)
  130  interrupted (Ctrl-C, SIGINT); 129, 131 and 143 likewise for SIGHUP, SIGQUIT and SIGTERM
)";
}
