#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// CLI11's header takes seconds to compile, most of it its inline functions and templates made again in each
// file that uses them: only CommandLine.cpp includes it, and the programs declare their options through the
// classes below.
namespace CLI {
class App;
class Option;
} // namespace CLI

namespace zorvik::cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

// A test of an option's value as the command line is parsed.
struct ValueCheck {
    // Shown after the value's name in the help ("--port N:PORT"); empty (the programs' checks) shows
    // nothing, the option's description says what it takes.
    std::string description;
    // Why `value` is refused (the error names the option before it), or empty when it is accepted.
    std::function<std::string(const std::string& value)> test;
};

// A number above zero.
[[nodiscard]] ValueCheck PositiveNumber();
// A whole number from `min` to `max`, both included.
[[nodiscard]] ValueCheck Range(int min, int max);

// An option, flag or argument of a command, to refine after adding it; each call returns the same option.
class Option {
public:
    // The value's name in the help and the usage line ("--port N"); without it CLI11's name of the type.
    Option& TypeName(const std::string& name);
    // A command line without it is refused.
    Option& Required();
    Option& Check(const ValueCheck& check);
    // A command line that gives both this and `other` is refused ("--verbose excludes --quiet").
    Option& Excludes(const Option& other);

private:
    friend class Command;
    explicit Option(CLI::Option* option) : _option(option) {}

    CLI::Option* _option;
};

// The options and arguments of the program or of one of its commands. An option's value is written into
// the variable given to it when the command line is parsed, so the variable must outlive the parsing;
// "--name value" and "--name=value" both give it.
class Command {
public:
    // An argument named by its place ("DIR"), in the order they are added.
    Option AddArgument(const std::string& name, std::string& value, const std::string& description);
    Option AddArgument(const std::string& name, std::filesystem::path& value, const std::string& description);

    // An option taking a value: `names` as "--name" or "-n,--name".
    Option AddOption(const std::string& names, std::string& value, const std::string& description);
    Option AddOption(const std::string& names, std::optional<std::string>& value,
                     const std::string& description);
    Option AddOption(const std::string& names, std::filesystem::path& value, const std::string& description);
    Option AddOption(const std::string& names, int& value, const std::string& description);
    Option AddOption(const std::string& names, std::int64_t& value, const std::string& description);
    Option AddOption(const std::string& names, std::optional<std::int64_t>& value,
                     const std::string& description);
    // An option that may be given several times, its values gathered in order; each time it takes every word
    // after it up to the next option, arguments too.
    Option AddOption(const std::string& names, std::vector<std::string>& values,
                     const std::string& description);

    // A flag: `value` becomes true when it is given.
    Option AddFlag(const std::string& names, bool& value, const std::string& description);

private:
    friend class CommandLine;
    explicit Command(CLI::App* app) : _app(app) {}

    CLI::App* _app;
};

// A program's command line with the conventions the three programs share: GNU-style options
// ("--name=value" and "--name value", "--" ends the options), -h/--help and --version on the program and on
// every command, help on stdout with status 0, and a bad command line named on stderr with status 2. A
// program with commands runs exactly one of them.
class CommandLine : public Command {
public:
    // `version` is what --version prints, `details` closes the program's help.
    CommandLine(const std::string& program, const std::string& description, std::string version,
                const std::string& details);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Adds a command: `summary` is its line in the program's help, `details` closes its own help.
    Command AddCommand(const std::string& name, const std::string& summary, const std::string& details);

    // Returns the exit status when the program is done (help or version printed, or a bad command line
    // reported), nothing when it should go on.
    [[nodiscard]] std::optional<int> Parse(int argc, const char* const* argv);

    // The command given, once Parse has let a program with commands go on.
    [[nodiscard]] std::string GivenCommand() const;

private:
    std::unique_ptr<CLI::App> _program;
    std::string _version;
};

} // namespace zorvik::cli
