#pragma once

#include <filesystem>
#include <string>

namespace zorvik::engine {

enum class RuntimePlatform { Android, IPhonePlayer, WebGLPlayer, LinuxPlayer, WindowsPlayer, OSXPlayer };

// App-wide settings and the quit request. The version and platform are settings of the build.
struct Application {
    int targetFrameRate = 60;
    bool runInBackground = false;
    std::string version;
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    // The app's built-in files (packaged read-only with the app).
    std::filesystem::path builtinFilesPath;
    bool quitRequested = false;
    int exitCode = 0;
};

} // namespace zorvik::engine
