#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <memory>
#include <sstream>
#include <utility>

namespace cli {

namespace {

// Help lines fit a terminal of this width.
constexpr std::size_t LineWidth = 110;

// Breaks `text` into lines of at most `width` characters at spaces.
std::string Wrap(const std::string& text, std::size_t width) {
    std::string wrapped;
    std::size_t lineStart = 0;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (wrapped.size() > lineStart && wrapped.size() - lineStart + 1 + word.size() > width) {
            wrapped += '\n';
            lineStart = wrapped.size();
        } else if (wrapped.size() > lineStart) {
            wrapped += ' ';
        }
        wrapped += word;
    }
    return wrapped;
}

// GNU-style help: the usage line first, then what the command does, its arguments and options with the
// names of their values ("--port N"), the commands, and the closing text (details, exit statuses).
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() {
        column_width(24);
        label("Positionals", "Arguments");
        label("SUBCOMMAND", "COMMAND");
    }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub)
            return make_expanded(app);
        std::ostringstream out;
        out << make_usage(app, name) << '\n'
            << make_description(app) << make_positionals(app) << make_groups(app, mode)
            << make_subcommands(app, mode);
        if (std::string footer = app->get_footer(); !footer.empty())
            out << '\n' << footer.substr(0, footer.find_last_not_of('\n') + 1) << '\n';
        return out.str();
    }

    std::string make_subcommand(const CLI::App* command) const override {
        std::string name = command->get_name();
        for (const CLI::Option* positional :
             command->get_options([](const CLI::Option* option) { return option->get_positional(); }))
            name += " " + make_option_usage(positional);
        std::ostringstream out;
        CLI::detail::format_help(out, name, Wrap(command->get_description(), LineWidth - column_width_),
                                 column_width_);
        return out.str();
    }

    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        if (positional)
            return option->get_name(true, false);
        std::string names = option->get_name(false, true);
        for (std::size_t comma = names.find(','); comma != std::string::npos;
             comma = names.find(',', comma + 2))
            names.insert(comma + 1, " ");
        return names;
    }

    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_positional() || option->get_type_size() == 0)
            return {};
        return " " + option->get_type_name();
    }

    std::string make_option_desc(const CLI::Option* option) const override {
        return Wrap(option->get_description(), LineWidth - column_width_);
    }
};

void AddStandardFlags(CLI::App& app, const std::string& version) {
    app.set_help_flag("-h,--help", "print this help, then exit");
    app.set_version_flag("--version", version, "print the version, then exit");
}

// The command the user was running when the error came.
const CLI::App& FailedCommand(const CLI::App& app) {
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty())
        command = command->get_subcommands().front();
    return *command;
}

std::string CommandPath(const CLI::App& command) {
    return command.get_parent() ? CommandPath(*command.get_parent()) + " " + command.get_name()
                                : command.get_name();
}

// CLI11's texts, where they would puzzle (a reversed list, a missing command reported as a missing
// "subcommand"), in the programs' own words.
std::string Explain(const CLI::ParseError& error, const CLI::App& app, const CLI::App& command) {
    if (!command.get_subcommands({}).empty() && dynamic_cast<const CLI::RequiredError*>(&error)) {
        std::vector<std::string> left = command.remaining();
        return left.empty() ? "no command" : "unknown command " + left.front();
    }
    if (std::vector<std::string> left = app.remaining(true);
        dynamic_cast<const CLI::ExtrasError*>(&error) && !left.empty()) {
        if (left.front() == "--")
            return "unexpected argument " + left.at(1);
        return (left.front().starts_with('-') ? "unknown option " : "unexpected argument ") + left.front();
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        std::string text = error.what();
        return text.substr(0, text.find(':')) + " needs a value";
    }
    return error.what();
}

} // namespace

CommandLine::CommandLine(const std::string& program, const std::string& description, std::string version)
    : _app(std::make_unique<CLI::App>(description, program)), _version(std::move(version)) {
    _app->formatter(std::make_shared<HelpFormatter>());
}

CommandLine::~CommandLine() = default;

CLI::App* CommandLine::AddCommand(const std::string& name, const std::string& summary,
                                  const std::string& details) {
    CLI::App* command = _app->add_subcommand(name, summary);
    command->group("Commands");
    command->footer(details);
    return command;
}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv) {
    // Added last, so that they close every list of options.
    AddStandardFlags(*_app, _version);
    for (CLI::App* command : _app->get_subcommands({}))
        AddStandardFlags(*command, _version);
    try {
        _app->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        fmt::print("{}", _app->help());
        return ExitOk;
    } catch (const CLI::CallForVersion& version) {
        fmt::print("{}\n", version.what());
        return ExitOk;
    } catch (const CLI::ParseError& error) {
        const CLI::App& command = FailedCommand(*_app);
        fmt::print(stderr, "{}: {}\nTry '{} --help'.\n", _app->get_name(), Explain(error, *_app, command),
                   CommandPath(command));
        return ExitUsage;
    }
    return std::nullopt;
}

} // namespace cli
