#include "HostedSdkDemo.h"

#include "demo/ZorvikGameDemo.h"
#include "runtime/base/Log.h"
#include "runtime/java/EnginePlayer.h"
#include "runtime/java/JavaCall.h"

#include <cstdio>
#include <fmt/format.h>
#include <stdexcept>

namespace zorvik {

namespace {

// The newline is joined on first, so the line goes out in a single write and output from another
// thread cannot split it.
void PrintLine(std::string_view line) {
    std::string text = fmt::format("{}\n", line);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Called from the member initializer, so bad arguments or a missing activity throw before the sink
// and the system are registered. The destructor does not run in that case, and neither needs
// undoing.
java::Object StandIn(const std::vector<std::string>& arguments) {
    if (!arguments.empty())
        throw std::invalid_argument("sdk-demo takes no arguments, got '" + arguments.front() + "'");
    auto activity = java::EnginePlayer::CurrentActivity();
    if (!activity)
        throw std::invalid_argument("sdk-demo needs the SDK's activity as the player's current activity");
    return *activity;
}

} // namespace

HostedSdkDemo::HostedSdkDemo(const std::vector<std::string>& arguments) : _standIn(StandIn(arguments)) {
    _requests = {
        {"init", [](ZorvikGameDemo& d) { d.init(); }},
        {"login", [](ZorvikGameDemo& d) { d.login(); }},
        {"submitRoleInfo", [](ZorvikGameDemo& d) { d.submitRoleInfo(); }},
        {"pay", [](ZorvikGameDemo& d) { d.pay(); }},
        {"openUserCenter", [](ZorvikGameDemo& d) { d.openUserCenter(); }},
        {"playRewardedAd", [](ZorvikGameDemo& d) { d.playRewardedAd(); }},
        {"playInsterstitialAd", [](ZorvikGameDemo& d) { d.playInsterstitialAd(); }},
        {"uploadArchivesFile", [](ZorvikGameDemo& d) { d.uploadArchivesFile(); }},
        {"downloadArchivesFile", [](ZorvikGameDemo& d) { d.downloadArchivesFile(); }},
        {"closeRightAgeFloatView", [](ZorvikGameDemo& d) { d.closeRightAgeFloatView(); }},
        {"setAccountChangeClose", [](ZorvikGameDemo& d) { d.setAccountChangeClose(); }},
        {"submitGameProgressPoint", [](ZorvikGameDemo& d) { d.submitGameProgressPoint(); }},
        {"logout", [](ZorvikGameDemo& d) { d.logout(); }},
        {"exit", [](ZorvikGameDemo& d) { d.exit(); }},
    };
    // Info lines go out bare, as part of the demo's output; other levels carry their name in
    // brackets.
    _sink = base::Log::AddSink([](base::Level level, std::string_view line) {
        PrintLine(level == base::Level::Info ? std::string(line)
                                             : fmt::format("[{}] {}", base::LevelName(level), line));
    });
    _demo = &_world.CreateObject("ZorvikGameDemo").AddComponent<ZorvikGameDemo>();
    // After the components' calls, so that the demo has registered its object when the first request goes.
    _system = _world.AddSystem(engine::Engine::Phase::Update, [this] { NextRequest(); });
}

HostedSdkDemo::~HostedSdkDemo() {
    _world.RemoveSystem(_system);
    // Answers still on their way would find no engine. A Java failure here must not end the process.
    try {
        java::Call(_standIn, "flush");
    } catch (const std::exception& error) {
        base::Log::Error(fmt::format("the demo's last answers were not flushed: {}", error.what()));
    }
    base::Log::RemoveSink(_sink);
}

void HostedSdkDemo::NextRequest() {
    // Printed before the end of the list is tested, since calls caused by the last request's
    // answers would otherwise not be shown.
    PrintJavaCalls();
    if (_next == _requests.size()) {
        _world.Quit(0);
        return;
    }
    ZorvikGameDemo* demo = _demo.Get();
    if (!demo) {
        base::Log::Error("the demo object is gone; the demo ends");
        _world.Quit(1);
        return;
    }
    // _next moves on before the request is made. With 14 requests it reaches 14 in the 14th call,
    // and a 15th would find the list used up.
    const Request& request = _requests[_next++];
    PrintLine(fmt::format("» {}", request.name));
    request.make(*demo);
    PrintJavaCalls();
    // The answers are posted from the stand-in's own thread; once they all are, the next frame delivers them
    // before this system makes the next request.
    java::Call(_standIn, "flush");
}

// The text holds one call per line: "a\nb" prints two lines, with or without a closing newline,
// and a missing or empty text prints nothing.
void HostedSdkDemo::PrintJavaCalls() {
    auto calls = java::Call<std::optional<std::string>>(_standIn, "takeCalls").value_or("");
    for (std::size_t start = 0; start < calls.size();) {
        std::size_t end = std::min(calls.find('\n', start), calls.size());
        PrintLine(fmt::format("  java: {}", calls.substr(start, end - start)));
        start = end + 1;
    }
}

} // namespace zorvik
