#pragma once

#include "FakePackage.h"
#include "ModuleTesting.h"
#include "runtime/kit/StateMachine.h"
#include "support/World.h"

#include <string>
#include <vector>

namespace zorvik::hotupdate_testing {

// A patch machine with FsmLoadHotUpdateDll and FsmClearCache over a package in memory, whose modules are
// signed with the build's signing key. Records the log and the package's requests at the moment the machine
// enters FsmClearCache.
class LoadFlow {
public:
    explicit LoadFlow(std::string signingKey);
    ~LoadFlow();

    // A module file and its signature.
    void AddSigned(const std::string& location, const module_testing::Bytes& bytes);
    void AddList(const std::string& location, const std::vector<std::string>& names);

    // Enters FsmLoadHotUpdateDll and steps frames until the machine reaches FsmClearCache (or gives up).
    void Run(int maxFrames = 600);

    [[nodiscard]] bool ReachedClearCache() const { return _reached; }
    [[nodiscard]] const std::vector<testing_support::LogRecorder::Line>& LinesAtClearCache() const {
        return _lines;
    }
    [[nodiscard]] const std::vector<std::string>& RequestsAtClearCache() const { return _requests; }
    [[nodiscard]] std::vector<std::string> LoadedModuleNames() const;

    FakePackage& Package() { return _package; }
    testing_support::World& World() { return _world; }

private:
    std::string _key;
    FakePackage _package;
    kit::StateMachine _machine{nullptr};
    testing_support::World _world;
    bool _reached = false;
    std::vector<testing_support::LogRecorder::Line> _lines;
    std::vector<std::string> _requests;
};

// Whether a memory file of this name was ever handed to the dynamic loader in this process.
[[nodiscard]] bool ReachedTheLoader(const std::string& moduleName);

std::string Json(const std::vector<std::string>& names);

// The text of the Text component on `root`'s descendant at `path`, or "<none>".
std::string TextAt(engine::GameObject& root, const char* path);

} // namespace zorvik::hotupdate_testing
