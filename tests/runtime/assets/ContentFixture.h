#pragma once

// Content built by the real zorvik-content in the test: a temporary folder, a content source with one bundle
// per storage way, and a runner for the tool. Shared by the asset and patch-state tests.

#include "generated/ContentKeys.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace zorvik::testing_support {

inline void WriteText(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// A test that publishes releases for the code under test to believe signs them with the root the build
// trusts, which only a development build (ZORVIK_DEVELOPMENT_KEYS) holds the secret half of. A build with a
// studio's own root skips such tests; tests/package/studio.sh runs the studio's whole sequence instead, with
// a root of its own.
#define ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT()                                                               \
    if (!::zorvik::DevelopmentRootKey)                                                                       \
    GTEST_SKIP() << "needs the build's development root to sign releases (ZORVIK_DEVELOPMENT_KEYS=ON)"

struct ToolRun {
    int status = -1;
    std::string output;
};

inline std::string ShellQuoted(const std::string& word) {
    std::string quoted;
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "'" + quoted + "'";
}

// Runs `program` (the build's zorvik-content by default) with `args` in `folder` (the test's own when empty),
// stdout and stderr together.
inline ToolRun RunContentTool(const std::vector<std::string>& args,
                              const std::filesystem::path& program = ZORVIK_CONTENT_TOOL,
                              const std::filesystem::path& folder = {}) {
    std::string command = folder.empty() ? "" : "cd " + ShellQuoted(folder.string()) + " && ";
    command += ShellQuoted(program.string());
    for (const auto& arg : args)
        command += " " + ShellQuoted(arg);
    command += " 2>&1";
    ToolRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, got);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A content source for package "DefaultPackage" at `folder`: one bundle per storage way, a code module
// with a signature, and a bundle that only the server has.
// Without `serverOnly`, every bundle is built in too (as offline mode needs).
inline void WriteTestSource(const std::filesystem::path& folder, bool serverOnly = true) {
    std::string_view resourceVersion = "1.0.3";
    WriteText(folder / "VERSION.txt", resourceVersion);
    WriteText(
        folder / "HomeScene.json",
        R"({"format": 1, "objects": [{"name": "Home", "active": true, "position": [0, 0, 0], "components": [], "children": []}]})");
    WriteText(
        folder / "Window.json",
        R"({"format": 1, "root": {"name": "Window", "active": true, "position": [1, 2, 3], "components": [], "children": [{"name": "Child", "active": true, "position": [0, 0, 0], "components": [], "children": []}]}})");
    WriteText(folder / "notes.txt", "plain notes");
    WriteText(folder / "secret.txt", "kept in memory");
    WriteText(folder / "Game.so", std::string("\x7f"
                                              "ELF module bytes\0\1\2",
                                              21));
    WriteText(folder / "later.txt", "only on the server");
    WriteText(folder / "list.json", R"(["Game.so"])");
    WriteText(folder / "content.json",
              R"({
  "format": 1, "package": "DefaultPackage",
  "bundles": [
    {"name": "plain", "storage": "plain", "assets": [
      {"location": "notes", "kind": "raw", "file": "notes.txt"},
      {"location": "HotUpdateDLLList", "kind": "raw", "file": "list.json"}]},
    {"name": "offset", "storage": "offset", "assets": [{"location": "Window", "kind": "template", "file": "Window.json"}]},
    {"name": "stream", "storage": "stream", "assets": [
      {"location": "HomeScene", "kind": "scene", "file": "HomeScene.json"},
      {"location": "Game.so", "kind": "raw", "file": "Game.so", "signed": true}]},
    {"name": "memory", "storage": "memory", "assets": [{"location": "secret", "kind": "raw", "file": "secret.txt"}]},
    {"name": "later", "storage": "stream", "builtin": )" +
                  std::string(serverOnly ? "false" : "true") +
                  R"(, "assets": [{"location": "later", "kind": "raw", "file": "later.txt"}]}
  ]
})");
}

// Builds WriteTestSource's content into `out` with the tool; fails the test when the build fails. Without the
// build's development root it skips the test: called from a fixture's constructor or SetUp, the test body
// does not run; a test body that calls it starts with ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT().
inline void BuildTestContent(const std::filesystem::path& source, const std::filesystem::path& out,
                             bool serverOnly = true, std::vector<std::string> extra = {}) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    WriteTestSource(source, serverOnly);
    std::vector<std::string> args = {"build", source.string(), out.string(), "--package-version", "v1"};
    args.insert(args.end(), extra.begin(), extra.end());
    ToolRun run = RunContentTool(args);
    ASSERT_EQ(run.status, 0) << run.output;
}

} // namespace zorvik::testing_support
