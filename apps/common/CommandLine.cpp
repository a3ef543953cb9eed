/*
 * Puts the programs' option declarations on top of CLI11 and turns the outcome of parsing into
 * printed text and an exit status. Command and Option are thin handles: each holds a bare pointer
 * to an object owned by the CLI::App inside CommandLine, so neither may be used once that
 * CommandLine is gone. Options and commands are declared first; Parse then fills the bound
 * variables or catches CLI11's exceptions, with HelpFormatter shaping the help and Explain wording
 * the errors.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <memory>
#include <sstream>
#include <utility>

namespace zorvik::cli {

namespace {

// Help lines fit a terminal of this width.
constexpr std::size_t LineWidth = 110;

// Breaks `text` into lines of at most `width` characters at spaces.
std::string Wrap(const std::string& text, std::size_t width) {
    // With width 10, "one two three four" becomes "one two" and "three four": 3+1+3 fits, 7+1+5
    // does not, 5+1+4 fits exactly. Runs of spaces and line breaks in `text` shrink to one
    // separator.
    std::string wrapped;
    std::size_t lineStart = 0;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // A line is broken only when it already holds a word, so a word longer than `width` stays
        // uncut on its own line with no empty line before it.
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
        // Trailing line breaks are cut so that exactly one closes the help. For a footer of
        // nothing but line breaks, npos + 1 wraps to 0 and the substring is empty.
        if (std::string footer = app->get_footer(); !footer.empty())
            out << '\n' << footer.substr(0, footer.find_last_not_of('\n') + 1) << '\n';
        return out.str();
    }

    std::string make_subcommand(const CLI::App* command) const override {
        std::string name = command->get_name();
        // The arguments follow the command's name in the list, as in "build DIR"; CLI11 puts
        // brackets around one that is not required.
        for (const CLI::Option* positional :
             command->get_options([](const CLI::Option* option) { return option->get_positional(); }))
            name += " " + make_option_usage(positional);
        std::ostringstream out;
        // Wraps to 110 - 24 = 86 characters, the room the name column leaves; format_help indents
        // the lines after the first to that column.
        CLI::detail::format_help(out, name, Wrap(command->get_description(), LineWidth - column_width_),
                                 column_width_);
        return out.str();
    }

    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        if (positional)
            return option->get_name(true, false);
        std::string names = option->get_name(false, true);
        // Turns "-h,--help" into "-h, --help". The search resumes two places on, past the space
        // just inserted.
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

// CLI11 removes the flag it had before when a new help or version flag is set, so these land at
// the end of the options and a repeated call does not double them.
void AddStandardFlags(CLI::App& app, const std::string& version) {
    app.set_help_flag("-h,--help", "print this help, then exit");
    app.set_version_flag("--version", version, "print the version, then exit");
}

// The command the user was running when the error came.
const CLI::App& FailedCommand(const CLI::App& app) {
    const CLI::App* command = &app;
    // Called without a filter, get_subcommands gives the commands met while parsing, not all those
    // declared; the walk stops at the innermost one.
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
    // The empty filter `{}` asks for all declared commands. CLI11 checks for a required command
    // before it complains of leftover words, so a mistyped command arrives here as a
    // RequiredError, with the word still in remaining().
    if (!command.get_subcommands({}).empty() && dynamic_cast<const CLI::RequiredError*>(&error)) {
        std::vector<std::string> left = command.remaining();
        if (!left.empty() && left.front() == "--")
            return fmt::format(
                "the command comes first: \"--\" ends a command's options ({} COMMAND -- ARGUMENT)",
                command.get_name());
        return left.empty() ? "no command" : "unknown command " + left.front();
    }
    if (std::vector<std::string> left = app.remaining(true);
        dynamic_cast<const CLI::ExtrasError*>(&error) && !left.empty()) {
        // A leading "--" only marks the end of the options, so the word after it is the one to
        // name.
        if (left.front() == "--")
            return "unexpected argument " + left.at(1);
        return (left.front().starts_with('-') ? "unknown option " : "unexpected argument ") + left.front();
    }
    // Keeps the option's name, which stands before the first colon: "--port: ..." becomes "--port
    // needs a value".
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        std::string text = error.what();
        return text.substr(0, text.find(':')) + " needs a value";
    }
    return error.what();
}

// `value` as a whole decimal number ("-3", "42"), or nothing for any other text and for more digits than a
// 64-bit number surely holds.
std::optional<std::int64_t> WholeNumber(const std::string& value) {
    std::string_view digits = value;
    bool negative = digits.starts_with('-');
    if (negative)
        digits.remove_prefix(1);
    // Eighteen digits reach at most 10^18 - 1, below the 64-bit limit of about 9.2 * 10^18, so the
    // loop needs no overflow check. A lone "-" leaves no digits and is refused.
    if (digits.empty() || digits.size() > 18)
        return std::nullopt;
    std::int64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return negative ? -number : number;
}

// A refused value as the error shows it: whole when short, else its start.
std::string Shown(const std::string& value) {
    constexpr std::size_t Longest = 24;
    return value.size() <= Longest ? value : value.substr(0, Longest) + "...";
}

} // namespace

ValueCheck PositiveNumber() {
    // "-3" does parse as a number, then fails the comparison, so it gets the same message as
    // "abc".
    return {"", [](const std::string& value) {
                auto number = WholeNumber(value);
                return number && *number > 0 ? std::string()
                                             : fmt::format("{} is not a whole number above 0", Shown(value));
            }};
}

ValueCheck Range(int min, int max) {
    // The limits are copied into the test, which runs long after this call returns. The comparison
    // is made in 64 bits: 4294967297 is refused by Range(1, 10) instead of wrapping round to 1.
    return {"", [min, max](const std::string& value) {
                auto number = WholeNumber(value);
                return number && *number >= min && *number <= max
                           ? std::string()
                           : fmt::format("{} is not a whole number from {} to {}", Shown(value), min, max);
            }};
}

Option& Option::TypeName(const std::string& name) {
    // Copies of an Option refer to the same CLI11 option, so the setters can be chained on the
    // temporary that AddOption returns.
    _option->type_name(name);
    return *this;
}

Option& Option::Required() {
    _option->required();
    return *this;
}

Option& Option::Check(const ValueCheck& check) {
    // CLI11 reads an empty result as acceptance and raises any other text as a ValidationError,
    // which Parse reports.
    _option->check(check.test, check.description);
    return *this;
}

Option& Option::Excludes(const Option& other) {
    // CLI11 records the exclusion on both options, so it is enough to state it on one.
    _option->excludes(other._option);
    return *this;
}

Option Command::AddArgument(const std::string& name, std::string& value, const std::string& description) {
    // Arguments and options share add_option: CLI11 takes a name without leading dashes as
    // positional.
    return Option(_app->add_option(name, value, description));
}

Option Command::AddArgument(const std::string& name, std::filesystem::path& value,
                            const std::string& description) {
    return Option(_app->add_option(name, value, description));
}

Option Command::AddOption(const std::string& names, std::string& value, const std::string& description) {
    return Option(_app->add_option(names, value, description));
}

Option Command::AddOption(const std::string& names, std::optional<std::string>& value,
                          const std::string& description) {
    // The variable stays empty when the option is not given, which tells that case from an empty
    // value.
    return Option(_app->add_option(names, value, description));
}

Option Command::AddOption(const std::string& names, std::filesystem::path& value,
                          const std::string& description) {
    return Option(_app->add_option(names, value, description));
}

Option Command::AddOption(const std::string& names, int& value, const std::string& description) {
    return Option(_app->add_option(names, value, description));
}

Option Command::AddOption(const std::string& names, std::int64_t& value, const std::string& description) {
    return Option(_app->add_option(names, value, description));
}

Option Command::AddOption(const std::string& names, std::optional<std::int64_t>& value,
                          const std::string& description) {
    return Option(_app->add_option(names, value, description));
}

Option Command::AddOption(const std::string& names, std::vector<std::string>& values,
                          const std::string& description) {
    return Option(_app->add_option(names, values, description));
}

Option Command::AddFlag(const std::string& names, bool& value, const std::string& description) {
    return Option(_app->add_flag(names, value, description));
}

CommandLine::CommandLine(const std::string& program, const std::string& description, std::string version,
                         const std::string& details)
    : Command(nullptr), _program(std::make_unique<CLI::App>(description, program)),
      _version(std::move(version)) {
    // The base class is built before _program exists, so it starts with a null pointer and gets
    // the real one here.
    _app = _program.get();
    // Must be set before any command is added: a CLI11 subcommand copies its parent's formatter
    // when it is created.
    _program->formatter(std::make_shared<HelpFormatter>());
    _program->footer(details);
}

// Defined here because unique_ptr needs the complete CLI::App to delete it, and the header only
// declares that class.
CommandLine::~CommandLine() = default;

Command CommandLine::AddCommand(const std::string& name, const std::string& summary,
                                const std::string& details) {
    CLI::App* command = _program->add_subcommand(name, summary);
    command->group("Commands");
    // Replaces the program's footer, which the new command has inherited.
    command->footer(details);
    // Set only here, so a program without commands is not asked for one.
    _program->require_subcommand(1);
    return Command(command);
}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv) {
    // Added last, so that they close every list of options.
    AddStandardFlags(*_program, _version);
    for (CLI::App* command : _program->get_subcommands({}))
        AddStandardFlags(*command, _version);
    try {
        // Help and version requests also derive from ParseError, so their handlers must come
        // before the general one.
        _program->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CLI11 passes this on to the command being parsed, so "tool build --help" prints the help
        // of "build".
        fmt::print("{}", _program->help());
        return ExitOk;
    } catch (const CLI::CallForVersion& version) {
        fmt::print("{}\n", version.what());
        return ExitOk;
    } catch (const CLI::ParseError& error) {
        const CLI::App& command = FailedCommand(*_program);
        fmt::print(stderr, "{}: {}\nTry '{} --help'.\n", _program->get_name(),
                   Explain(error, *_program, command), CommandPath(command));
        return ExitUsage;
    }
    return std::nullopt;
}

std::string CommandLine::GivenCommand() const {
    // Needs a successful Parse of a program with commands; otherwise the list is empty and front()
    // is undefined.
    return _program->get_subcommands().front()->get_name();
}

} // namespace zorvik::cli
