// zorvik-sdk-demo: the SDK demo screen on a terminal, against the desktop stand-in of the publisher SDK's
// activity in a Java VM hosted by this process.
#include "DemoScreen.h"
#include "TerminalSession.h"
#include "demo/ZorvikGameDemo.h"
#include "runtime/base/Log.h"
#include "runtime/engine/Engine.h"
#include "runtime/java/JavaCall.h"
#include "runtime/java/host/JvmHost.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <fmt/format.h>
#include <string>
#include <string_view>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = R"(usage: zorvik-sdk-demo [--fail] [--classpath PATH]

Shows the SDK demo screen: one key per SDK request, and every callback's log line as it arrives. The
requests go to a desktop stand-in of the publisher SDK's activity, which answers as the SDK would.
Esc sends the exit request; the program ends when the answer onExitGame arrives.

  --fail             the stand-in answers every request with failure (f switches it while running)
  --classpath PATH   where the engine's Java classes are (default: the build's jar)
  --help             this text

Exit status: 0 after onExitGame, 1 on a failure (no terminal, no Java VM), 2 on a bad argument,
128+N when signal N stopped it.
)";

struct Options {
    bool fail = false;
    std::string classPath = ZORVIK_JAVA_JAR;
};

int Run(const Options& options) {
    engine::Engine engine;
    engine.App().targetFrameRate = 60;
    // -Xrs: the VM leaves SIGINT and SIGTERM to this program, which gives the terminal back first.
    java::JvmHost host({options.classPath, {"-Xrs"}});
    auto standIn = java::CallStatic<java::Object>(
        java::Class::Find("com/zorvik/sdk/desktop/DesktopSdkActivity"), "install");
    auto& demo = engine.CreateObject("ZorvikGameDemo").AddComponent<ZorvikGameDemo>();
    DemoScreen screen(&demo, standIn);
    if (options.fail)
        screen.PressKey('f');
    int sink =
        base::Log::AddSink([&screen](base::Level level, std::string_view line) { screen.Log(level, line); });
    int code = kExitOk;
    {
        TerminalSession session;
        engine.SetFrontEnd(&screen);
        code = engine.Run();
        engine.SetFrontEnd(nullptr);
    }
    base::Log::RemoveSink(sink);
    // Answers still on their way would find no engine.
    java::Call(standIn, "flush");
    return code;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (arg == "--fail") {
            options.fail = true;
        } else if (arg == "--classpath" && i + 1 < argc) {
            options.classPath = argv[++i];
        } else {
            std::fprintf(stderr, "zorvik-sdk-demo: unknown argument %s\n%s", argv[i], kUsage);
            return kExitUsage;
        }
    }
    // Column widths of Chinese text come from the locale's character tables.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "");
    try {
        return Run(options);
    } catch (const std::exception& error) {
        TerminalSession::Restore();
        std::fprintf(stderr, "zorvik-sdk-demo: %s\n", error.what());
        return kExitFailure;
    }
}
