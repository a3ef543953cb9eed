// zorvik-sdk-demo: the SDK demo screen on a terminal, against the desktop stand-in of the publisher SDK's
// activity in a Java VM hosted by this process.
#include "CommandLine.h"
#include "DemoScreen.h"
#include "LogOptions.h"
#include "demo/ZorvikGameDemo.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/engine/frontend/TerminalSession.h"
#include "runtime/java/JavaCall.h"
#include "runtime/java/host/JvmHost.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

struct Options {
    bool fail = false;
    std::string classPath = ZORVIK_JAVA_JAR;
};

int Run(const Options& options) {
    engine::Engine engine;
    engine.App().targetFrameRate = 60;
    // -Xrs: the VM leaves SIGINT, SIGTERM, SIGHUP and SIGQUIT to this program, which gives the terminal back
    // first.
    java::JvmHost host({options.classPath, {"-Xrs"}});
    auto standIn = java::CallStatic<java::Object>(
        java::Class::Find("com/zorvik/sdk/desktop/DesktopSdkActivity"), "install");
    auto& demo = engine.CreateObject("ZorvikGameDemo").AddComponent<ZorvikGameDemo>();
    DemoScreen screen(&demo, standIn);
    if (options.fail)
        screen.PressKey('f');
    int sink =
        base::Log::AddSink([&screen](base::Level level, std::string_view line) { screen.Log(level, line); });
    int code = cli::ExitOk;
    {
        engine::frontend::TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
        screen.Attach(&session);
        engine.SetFrontEnd(&screen);
        code = engine.Run();
        engine.SetFrontEnd(nullptr);
        screen.Attach(nullptr);
    }
    base::Log::RemoveSink(sink);
    // Answers still on their way would find no engine.
    java::Call(standIn, "flush");
    return code;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    cli::CommandLine line(
        "zorvik-sdk-demo",
        "Shows the SDK demo screen: one key per SDK request, and every callback's log line as it "
        "arrives.",
        fmt::format("zorvik-sdk-demo {}", ZORVIK_TOOL_VERSION));
    CLI::App& app = line.App();
    app.add_flag("--fail", options.fail,
                 "the stand-in answers every request with failure (f switches it while running)");
    app.add_option("--classpath", options.classPath,
                   "where the engine's Java classes are (default: the build's jar)")
        ->type_name("PATH");
    cli::LogOptions log;
    log.AddTo(app);
    app.footer(
        R"(The requests go to a desktop stand-in of the publisher SDK's activity, which answers as the SDK would.
Esc sends the exit request; the program ends when the answer onExitGame arrives.

Exit status: 0 after onExitGame, 1 on a failure (no terminal, no Java VM), 2 on a bad command line,
128+N when signal N stopped it.
)");
    if (auto done = line.Parse(argc, argv))
        return *done;
    if (auto logging = log.Apply(); !logging.Ok()) {
        std::fprintf(stderr, "zorvik-sdk-demo: %s\n", logging.Error().c_str());
        return cli::ExitFailed;
    }
    try {
        return Run(options);
    } catch (const std::exception& error) {
        engine::frontend::TerminalSession::Restore();
        std::fprintf(stderr, "zorvik-sdk-demo: %s\n", error.what());
        return cli::ExitFailed;
    }
}
