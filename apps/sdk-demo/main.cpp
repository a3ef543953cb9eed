// zorvik-sdk-demo: the SDK demo screen in a window or on a terminal, against the desktop stand-in of the
// publisher SDK's activity in a Java VM hosted by this process.
#include "CommandLine.h"
#include "DemoScreen.h"
#include "DemoWindow.h"
#include "LogOptions.h"
#include "ProgramFiles.h"
#include "demo/ZorvikGameDemo.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/frontend/TerminalSession.h"
#include "runtime/java/JavaCall.h"
#include "runtime/java/host/JvmHost.h"
#include "runtime/lifetime/Runtime.h"

#include <cstdio>
#include <exception>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zorvik {

namespace {

// The command line writes straight into these fields, so their initial values are the defaults.
// With both window and terminal false, OpenWindow chooses by itself.
struct Options {
    bool fail = false;
    // Installed: <prefix>/share/zorvik/java; in a build tree: the build's jar.
    std::string classPath =
        cli::FirstBesideProgram({"../share/zorvik/java/zorvik-java.jar", ZORVIK_JAVA_JAR_FROM_PROGRAM});
    bool window = false;
    bool terminal = false;
};

// Closes the help.
const char* const Details =
    R"(The requests go to a desktop stand-in of the publisher SDK's activity, which answers as the SDK would.
Esc sends the exit request; the program ends when the answer onExitGame arrives.

The screen is a window titled zorvik-sdk-demo when a display is there (DISPLAY or WAYLAND_DISPLAY set,
and a window opens): a click on a button sends its request; closing the window quits at once. Else,
or with --terminal, it takes the terminal: one key per request. --window asks for the window.

Exit status:
  0    after onExitGame, or the window closed
  1    a failure (no Java VM)
  2    bad command line (a log file that cannot be written too), no terminal for the demo screen, or
       --window and no window could open
  6    the window lost its display (the display server ended or the connection to it broke)
  130  interrupted (Ctrl-C, SIGINT); 129, 131 and 143 likewise for SIGHUP, SIGQUIT and SIGTERM
)";

// The window when one is asked for, or when a display is named and a window opens; null for the terminal.
// A window that was asked for and cannot open is the error.
base::Result<std::unique_ptr<engine::frontend::WindowFrontEnd>> OpenWindow(const Options& options) {
    using engine::frontend::WindowFrontEnd;
    using Opened = base::Result<std::unique_ptr<WindowFrontEnd>>;
    // With --window a missing display does not end here: the attempt to open goes on, so that its
    // error reaches the user.
    if (options.terminal || (!options.window && !WindowFrontEnd::DisplayNamed()))
        return Opened(nullptr);
    WindowFrontEnd::Options windowOptions;
    windowOptions.title = "zorvik-sdk-demo";
    // The launcher's status for it too (zorvik-launcher --help).
    windowOptions.displayLostStatus = 6;
    auto window = WindowFrontEnd::Open(std::move(windowOptions));
    // A failure is handed on only when the window was asked for; otherwise it becomes a message
    // and the terminal takes over.
    if (window || options.window)
        return window;
    std::fprintf(stderr, "zorvik-sdk-demo: %s; the demo screen is shown on the terminal\n",
                 window.Error().c_str());
    return Opened(nullptr);
}

// Both the log sink and the engine refer to the local screen, so the two are detached before it
// goes out of scope.
int RunInWindow(engine::Engine& engine, ZorvikGameDemo& demo, const java::Object& standIn,
                const Options& options, std::unique_ptr<engine::frontend::WindowFrontEnd> window) {
    DemoWindow screen(engine, &demo, standIn, std::move(window));
    // The answers start as success, so a single switch gives failure. It happens before the engine
    // runs, and so applies to the first request.
    if (options.fail)
        screen.SwitchAnswers();
    int sink =
        base::Log::AddSink([&screen](base::Level level, std::string_view line) { screen.Log(level, line); });
    engine.SetFrontEnd(&screen);
    const int code = engine.Run();
    engine.SetFrontEnd(nullptr);
    base::Log::RemoveSink(sink);
    return code;
}

// Settles on window or terminal before the runtime and the Java VM are started, so a screen that
// cannot be shown ends the program early with the usage status. A null window from here on means
// the terminal.
int Run(const Options& options) {
    auto window = OpenWindow(options);
    if (!window) {
        std::fprintf(stderr, "zorvik-sdk-demo: %s\n", window.Error().c_str());
        return cli::ExitUsage;
    }
    // Both ends are needed, one for the keys and one for the picture: with the output piped into a
    // file this fails even if the input is a terminal.
    if (!window.Value() && (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))) {
        std::fprintf(stderr,
                     "zorvik-sdk-demo: no window and no terminal: the demo screen needs a terminal on "
                     "standard input and output\n");
        return cli::ExitUsage;
    }
    lifetime::Runtime runtime;
    engine::Engine& engine = runtime.Engine();
    engine.App().targetFrameRate = 60;
    // -Xrs: the VM leaves SIGINT, SIGTERM, SIGHUP and SIGQUIT to this program, which gives the terminal back
    // first.
    java::JvmHost host({options.classPath, {"-Xrs"}});
    // Needs the running VM, since the class is looked up in it, from the class path given to the
    // host above.
    auto standIn = java::CallStatic<java::Object>(
        java::Class::Find("com/zorvik/sdk/desktop/DesktopSdkActivity"), "install");
    // The component belongs to its game object in the engine; the screens only get a pointer to
    // it.
    auto& demo = engine.CreateObject("ZorvikGameDemo").AddComponent<ZorvikGameDemo>();
    if (window.Value()) {
        // The status is kept in a variable so that the flush can run between the end of the window
        // and the return.
        const int code = RunInWindow(engine, demo, standIn, options, std::move(window.Value()));
        // Answers still on their way would find no engine.
        java::Call(standIn, "flush");
        return code;
    }
    DemoScreen screen(&demo, standIn);
    if (options.fail)
        screen.PressKey('f');
    // Added before the session begins, so lines logged while the terminal is being taken over
    // reach the screen too.
    int sink =
        base::Log::AddSink([&screen](base::Level level, std::string_view line) { screen.Log(level, line); });
    int code = cli::ExitOk;
    {
        engine::frontend::TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
        screen.Attach(&session);
        engine.SetFrontEnd(&screen);
        code = engine.Run();
        // The engine and the screen let go of their pointers while both targets still exist; the
        // session is destroyed at the end of this block.
        engine.SetFrontEnd(nullptr);
        screen.Attach(nullptr);
    }
    base::Log::RemoveSink(sink);
    // Answers still on their way would find no engine.
    java::Call(standIn, "flush");
    return code;
}

} // namespace

} // namespace zorvik

int main(int argc, char** argv) {
    using namespace zorvik;
    // Declared before the command line, which is given references to its fields and must not
    // outlive them.
    Options options;
    cli::CommandLine line(
        "zorvik-sdk-demo",
        "Shows the SDK demo screen: one key per SDK request, and every callback's log line as it "
        "arrives.",
        fmt::format("zorvik-sdk-demo {}", ZORVIK_TOOL_VERSION), Details);
    line.AddFlag("--fail", options.fail,
                 "the stand-in answers every request with failure (f switches it while running)");
    line.AddOption("--classpath", options.classPath,
                   "where the engine's Java classes are (default: the installed jar, else the build's)")
        .TypeName("PATH");
    cli::LogOptions log;
    log.AddTo(line, "those of the runtime beneath the demo, such as every web request's address and status "
                    "(the requests and callbacks themselves are info lines)");
    cli::Option window = line.AddFlag("--window", options.window, "show the demo screen in a window");
    cli::Option terminal =
        line.AddFlag("--terminal", options.terminal, "show the demo screen on this terminal");
    // OpenWindow tests terminal first, so without this rule --window would be ignored silently
    // when both are given.
    window.Excludes(terminal);
    // A value means that the program ends here with that status; without one the options are
    // filled in and the run goes on.
    if (auto done = line.Parse(argc, argv))
        return *done;
    // Possible only after parsing, which fills in the log options.
    if (auto logging = log.Apply(); !logging.Ok()) {
        std::fprintf(stderr, "zorvik-sdk-demo: %s\n", logging.Error().c_str());
        return cli::ExitUsage;
    }
    try {
        return Run(options);
    } catch (const std::exception& error) {
        // Comes before the message, which would otherwise be written to a screen that is still
        // taken over. It is also reached when no session was begun, for example when the VM fails
        // to start in window mode.
        engine::frontend::TerminalSession::Restore();
        std::fprintf(stderr, "zorvik-sdk-demo: %s\n", error.what());
        return cli::ExitFailed;
    }
}
