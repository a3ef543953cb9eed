#pragma once

#include "boot/PatchManager.h"
#include "runtime/web/TestServer.h"
#include "support/LogRecorder.h"
#include "support/TempFolder.h"
#include "support/World.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorvik::testing_support {

// The log line that ends the first state, and the message box of a failed version request.
inline const std::string AfterPrepare = "------- 退出 FsmPatchPrepare";
inline const std::string FailureBox = "更新版本失败，请检查网络状态";

// The patch flow as Boot starts it, with the real patch window, against a loopback server laid out as the
// content server (platform folder "/CDN/PC/"), with the device's network reported up and the app at 1.1.7.
class PatchFlowFixture : public ::testing::Test {
protected:
    PatchFlowFixture();
    ~PatchFlowFixture() override;

    // The server path of a file in the version folder.
    [[nodiscard]] static std::string ServerPath(const std::string& file);
    void ServeVersionFiles(const std::string& version, const std::string& forceUpdateVersion);
    void WriteBuiltinVersion(const std::string& text);

    // PatchManager.Run, as Boot calls it.
    void Run(assets::EPlayMode mode);
    [[nodiscard]] kit::StateMachine& Machine() const { return *PatchManager::Instance()->Machine(); }
    template <typename State> [[nodiscard]] bool InState() const {
        const kit::IStateNode* current = Machine().CurrentNode();
        return current && typeid(*current) == typeid(State);
    }
    // Steps small frames (waiting for the network between them) until `done`, a bounded number of times.
    bool StepUntil(const std::function<bool()>& done);

    // The log lines after the first line with the text `marker`.
    [[nodiscard]] std::vector<LogRecorder::Line> LinesAfter(const std::string& marker);
    // The texts of the message boxes the window shows now.
    [[nodiscard]] std::vector<std::string> ShownBoxes() const;
    // Presses the confirm button of the shown box with this text.
    void Confirm(const std::string& boxText);

    // First, so that it goes last: the world and the server may still hold files in it.
    TempFolder scratch;
    TestServer server;
    World world;
    MessageRecorder messages;
    std::filesystem::path builtinFiles = scratch.Path();

private:
    std::string _savedHost;
};

// Log lines written as expected values: {Info, "text"}.
using Lines = std::vector<LogRecorder::Line>;
constexpr base::Level Info = base::Level::Info;
constexpr base::Level Warning = base::Level::Warning;
constexpr base::Level Error = base::Level::Error;

// The first `count` lines, for flows that go on past what a test looks at.
[[nodiscard]] inline Lines Head(Lines lines, std::size_t count) {
    if (lines.size() > count)
        lines.resize(count);
    return lines;
}

} // namespace zorvik::testing_support
