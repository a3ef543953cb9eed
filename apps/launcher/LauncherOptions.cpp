#include "LauncherOptions.h"

#include "patch/server/HttpHelper.h"
#include "runtime/assets/trust/TrustedRootKey.h"

#include <fmt/format.h>

namespace zorvik {

namespace {

// The check returns the complaint, and an empty string means the value is accepted. With it
// `--cache ""` is refused as "an empty value" instead of passing on as an empty path.
const cli::ValueCheck NotEmpty{"", [](const std::string& value) {
                                   return value.empty() ? std::string("an empty value") : std::string();
                               }};

// Closes the help.
const char* const Details =
    R"(Without --headless the launcher shows the patch window in a window titled zorvik-launcher when a
display is there (DISPLAY or WAYLAND_DISPLAY set, and a window opens), else on the whole terminal;
--window and --terminal choose one. The window draws the background, the tips line, the progress
bar and the message boxes, newest on top, scaled from 1280x720 to the window's size: a click on a
button presses it, Enter or y the top box's confirm button, Esc or n its cancel (quit) button, and
closing the window quits. Texts need a font with Chinese characters: fonts-noto-cjk, found through
fontconfig, or the font file named by ZORVIK_UI_FONT. On the terminal the same keys answer the top
box; Ctrl-C quits at any time. On a terminal that takes no escape sequences (TERM=dumb, or a type
the terminal database does not describe) the launcher prints lines as --headless does and asks for
each box: a line "y" (or an empty one) confirms, "n" cancels.

Every log line goes to stderr as "[level] text"; on the full-screen terminal the last line shows at
the bottom and all of them are written to stderr when the screen closes.

Exit status:
  0    the game ran and quit, the headless patch flow completed, the user quit from a message box,
       or --help/--version
  2    bad command line (a log file that cannot be written, or a --ca-file without a readable
       certificate, too), no terminal for the full-screen front end, or --window and no window
       could open
  3    headless: a message box needed a person (a failure to retry, or a download without --yes)
  4    headless: the app is too old for the content server (forced update)
  130  interrupted (Ctrl-C, SIGINT); 129, 131 and 143 likewise for SIGHUP, SIGQUIT and SIGTERM
)";

} // namespace

std::unique_ptr<cli::CommandLine> LauncherCommandLine(LauncherOptions& options) {
    auto line = std::make_unique<cli::CommandLine>(
        "zorvik-launcher",
        "Brings the game's content and code up to date from the content server, then starts the game.",
        fmt::format("zorvik-launcher {}\ndefault host: {}\nroot key: {}", ZORVIK_APP_VERSION,
                    HttpHelper::HttpHost, assets::trust::TrustedRootKey().KeyId()),
        Details);
    line->AddOption(
            "--host", options.host,
            "content server (default: the build's setting, see --version); an address without a scheme "
            "is an HTTP address")
        .TypeName("URL")
        .Check(NotEmpty);
    line->AddOption("--cache", options.cacheDir,
                    "local content cache (default: $XDG_CACHE_HOME/zorvik-launcher, else "
                    "~/.cache/zorvik-launcher)")
        .TypeName("DIR")
        .Check(NotEmpty);
    line->AddOption("--builtin", options.builtinDir,
                    "the app's built-in files, as `zorvik-content build` lays them out under OUT/builtin "
                    "(default: the folder \"builtin\" beside this program, else ../share/zorvik/builtin "
                    "from it, as installed)")
        .TypeName("DIR")
        .Check(NotEmpty);
    line->AddOption("--ca-file", options.caFile,
                    "PEM file of CA certificates that HTTPS trusts besides the system's, for a staging "
                    "server with a CA of its own; peers are still verified")
        .TypeName("FILE")
        .Check(NotEmpty);
    cli::Option headless = line->AddFlag(
        "--headless", options.headless,
        "draw nothing: print each tip and each message box as one line on stdout; once the patch flow "
        "has completed (home scene loaded, patch window gone, the game given its second to start) the "
        "launcher quits with status 0");
    line->AddFlag("--yes", options.yes, "headless: confirm the download box");
    options.log.AddTo(*line);
    cli::Option window = line->AddFlag("--window", options.window,
                                       "show the patch window in a window (status 2 when none can open)");
    cli::Option terminal =
        line->AddFlag("--terminal", options.terminal, "show the patch window on this terminal");
    window.Excludes(terminal).Excludes(headless);
    terminal.Excludes(headless);
    return line;
}

} // namespace zorvik
