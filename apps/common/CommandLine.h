#pragma once

#include <memory>
#include <optional>
#include <string>

// CLI11's header takes seconds to compile; only the files that add options include it.
namespace CLI {
class App;
}

namespace cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

// A program's command line with the conventions the three programs share: GNU-style options
// ("--name=value" and "--name value", "--" ends the options), -h/--help and --version on the program and on
// every command, help on stdout with status 0, and a bad command line named on stderr with status 2.
class CommandLine {
public:
    // `version` is what --version prints.
    CommandLine(const std::string& program, const std::string& description, std::string version);
    ~CommandLine();

    [[nodiscard]] CLI::App& App() { return *_app; }

    // Adds a command: `summary` is its line in the program's help, `details` closes its own help.
    CLI::App* AddCommand(const std::string& name, const std::string& summary, const std::string& details);

    // Returns the exit status when the program is done (help or version printed, or a bad command line
    // reported), nothing when it should go on.
    [[nodiscard]] std::optional<int> Parse(int argc, const char* const* argv);

private:
    std::unique_ptr<CLI::App> _app;
    std::string _version;
};

} // namespace cli
