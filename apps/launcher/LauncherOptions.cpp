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
        else
            parsed.error = fmt::format("unknown argument: {}", arg);
        if (!parsed.error.empty())
            break;
    }
    return parsed;
}

std::string LauncherHelp() {
    return R"(Usage: zorvik-launcher [--host URL] [--cache DIR] [--headless] [--yes]

Brings the game's content and code up to date from the content server, then starts the game.

Options:
  --host URL     content server (default: the build's setting, see --version); an address
                 without a scheme is an HTTP address
  --cache DIR    local content cache (default: $XDG_CACHE_HOME/zorvik-launcher, else ~/.cache/zorvik-launcher)
  --headless     draw nothing: print each tip and each message box as one line on stdout
  --yes          headless: confirm the download box
  --version      print the app's version and the default host, then exit
  -h, --help     print this help, then exit

Every log line goes to stderr as "[level] text".

Exit status:
  0  the game ran and quit, or --help/--version
  2  bad command line
  3  headless: a message box needed a person (a failure to retry, or a download without --yes)
  4  the app is too old for the content server (forced update)
)";
}
