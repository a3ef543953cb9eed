// Runs the three programs the way a user does: help, version, and command lines they must refuse.
#include "ProgramRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using testing_support::ProgramRun;
using testing_support::RunProgram;

// One program under test. Each entry of `helps` pairs the command words put before the flag with
// the strings that the help must contain; an empty first list means the program itself, so
// {{"verify"}, {"OUT", "--public-key FILE"}} checks `zorvik-content verify --help` for those two
// strings.
struct Program {
    std::string name;
    std::string path;
    // The program itself and each of its commands, with the options each help must list.
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> helps;
};

// The order is part of the contract: BadLine picks its program by position here (0 launcher, 1
// content tool, 2 SDK demo), so a new program belongs at the end. The list is built on the first
// call and lives until exit, which keeps the returned reference valid.
const std::vector<Program>& Programs() {
    static const std::vector<Program> programs = {
        {"zorvik-launcher",
         ZORVIK_LAUNCHER,
         {{{},
           {"--host URL", "--cache DIR", "--builtin DIR", "--headless", "--yes", "Exit status:", "130"}}}},
        {"zorvik-content",
         ZORVIK_CONTENT_TOOL,
         {{{}, {"keygen DIR", "build SOURCE OUT", "verify OUT", "serve DIR"}},
          {{"keygen"}, {"DIR"}},
          {{"build"},
           {"SOURCE", "OUT", "--platform P", "--resource-version V", "--package-version V",
            "--secret-key FILE", "--patch-versions K", "--expires DURATION", "--root-public-key FILE"}},
          {{"sign-keys"}, {"FILE", "--number N", "--expires DURATION", "--root-public-key FILE"}},
          {{"verify"}, {"OUT", "--public-key FILE"}},
          {{"serve"}, {"DIR", "--port N"}}}},
        {"zorvik-sdk-demo", ZORVIK_SDK_DEMO, {{{}, {"--fail", "--classpath PATH", "Exit status:", "130"}}}},
    };
    return programs;
}

// Runs a process three times for each entry of `helps`: with --help, with -h and with --version.
// The checks are EXPECTs, so one bad help doesn't hide the results for the others.
TEST(CommandLine, EveryProgramAndCommandHasHelpAndVersion) {
    for (const Program& program : Programs()) {
        for (const auto& [command, mentions] : program.helps) {
            // Grows into the expected first words of the help: for the entry {"build"} it becomes
            // "Usage: zorvik-content build".
            std::string usage = "Usage: " + program.name;
            for (const auto& word : command)
                usage += " " + word;
            for (const char* flag : {"--help", "-h"}) {
                // A copy, because `command` is needed again for the next flag and for --version.
                std::vector<std::string> args = command;
                args.push_back(flag);
                ProgramRun run = RunProgram(program.path, args);
                EXPECT_EQ(run.status, 0) << usage << " " << flag;
                // The added space ends the last word, so help for a longer command name can't pass
                // for this one.
                EXPECT_TRUE(run.out.starts_with(usage + " ")) << run.out;
                // Help that was asked for is a result, not an error: it goes to stdout and leaves
                // stderr empty.
                EXPECT_EQ(run.err, "");
                for (const auto& mention : mentions)
                    EXPECT_NE(run.out.find(mention), std::string::npos) << usage << " lacks " << mention;
                for (const char* standard : {"-h, --help", "--version"})
                    EXPECT_NE(run.out.find(standard), std::string::npos) << usage << " lacks " << standard;
                // These must be absent from the whole text, in this exact case, so even a word
                // such as "CONTEXT" in a help would fail here.
                for (const char* parserWords : {":INT", ":POSITIVE", "TEXT"})
                    EXPECT_EQ(run.out.find(parserWords), std::string::npos)
                        << usage << " shows " << parserWords;
            }
            // The version is asked of each command too, without its operands: `zorvik-content
            // build --version` must succeed although SOURCE and OUT are absent.
            std::vector<std::string> args = command;
            args.push_back("--version");
            ProgramRun run = RunProgram(program.path, args);
            EXPECT_EQ(run.status, 0) << usage;
            // ZORVIK_TOOL_VERSION has to be a string literal, since it is joined to its neighbours
            // at compile time. The newline marks the version's end: if "1.2" is expected, "1.2.3"
            // fails.
            EXPECT_TRUE(run.out.starts_with(program.name + " " ZORVIK_TOOL_VERSION "\n")) << run.out;
        }
    }
}

// A command line to refuse. `error` is only the start of stderr, so an entry may stop before text
// that varies, such as the system's reason after "cannot write the log file /nonexistent/x.log: ".
struct BadLine {
    std::size_t program;
    std::vector<std::string> args;
    std::string error;
};

// Status 2 is kept for refused command lines; the launcher's fault tests expect 3 or 5 when a
// start fails later on.
TEST(CommandLine, BadCommandLinesAreNamedAndExitWithTwo) {
    // Near neighbours differ on purpose: `--host=` counts as a missing value, but `--cache ""` as
    // an empty one. 65536 is one past the highest port, and the 23-digit number doesn't fit in 64
    // bits, so it must be refused rather than wrap round.
    const std::vector<BadLine> cases = {
        {0, {"--bogus"}, "zorvik-launcher: unknown option --bogus\nTry 'zorvik-launcher --help'.\n"},
        {0, {"--host"}, "zorvik-launcher: --host needs a value\n"},
        {0, {"--host="}, "zorvik-launcher: --host needs a value\n"},
        {0, {"--cache", ""}, "zorvik-launcher: --cache: an empty value\n"},
        {0, {"somewhere"}, "zorvik-launcher: unexpected argument somewhere\n"},
        {0, {"-v", "-q"}, "zorvik-launcher: --verbose excludes --quiet\n"},
        {0,
         {"--headless", "--log-file=/nonexistent/x.log"},
         "zorvik-launcher: cannot write the log file /nonexistent/x.log: "},
        {0, {"--headless", "--", "--yes"}, "zorvik-launcher: unexpected argument --yes\n"},
        {0,
         {"--headless", "--ca-file", "/nonexistent/ca.pem"},
         "zorvik-launcher: cannot read the CA certificates in /nonexistent/ca.pem\n"},
        {0,
         {"--headless", "--ca-file", "/dev/null"},
         "zorvik-launcher: /dev/null holds no PEM certificate\n"},
        {1, {}, "zorvik-content: no command\nTry 'zorvik-content --help'.\n"},
        {1, {"frobnicate"}, "zorvik-content: unknown command frobnicate\n"},
        {1, {"build", "only-one"}, "zorvik-content: OUT is required\nTry 'zorvik-content build --help'.\n"},
        {1, {"build", "a", "b", "--bogus", "1"}, "zorvik-content: unknown option --bogus\n"},
        {1, {"build", "a", "b", "c"}, "zorvik-content: unexpected argument c\n"},
        {1,
         {"keygen", "keys", "--port", "9"},
         "zorvik-content: unknown option --port\nTry 'zorvik-content keygen --help'.\n"},
        {1, {"verify", "out", "--platform", "PC"}, "zorvik-content: unknown option --platform\n"},
        {0,
         {"--host", "ftp://example.com"},
         "zorvik-launcher: --host: ftp://example.com: only http:// and https://"},
        {1,
         {"serve", ".", "--port", "x"},
         "zorvik-content: --port: x is not a whole number from 0 to 65535\n"},
        {1,
         {"serve", ".", "--port=65536"},
         "zorvik-content: --port: 65536 is not a whole number from 0 to 65535\n"},
        {1,
         {"sign-keys", "k.json", "--number", "0", "--release-public-key", "r.pub"},
         "zorvik-content: --number: 0 is not a whole number above 0\n"},
        {1,
         {"sign-keys", "k.json", "--number", "99999999999999999999999", "--release-public-key", "r.pub"},
         "zorvik-content: --number: 99999999999999999999999 is not a whole number above 0\n"},
        {1,
         {"build", "a", "b", "--expires", "soon"},
         "zorvik-content: --expires: a duration is a number with s, m"},
        {1,
         {"build", "a", "b", "--platform", "Foo"},
         "zorvik-content: --platform: Foo is none of Android, IPhone"},
        {1,
         {"--", "build", "a", "b"},
         "zorvik-content: the command comes first: \"--\" ends a command's options"},
        {1, {"serve", ".", "--port"}, "zorvik-content: --port needs a value\n"},
        {2, {"--classpath"}, "zorvik-sdk-demo: --classpath needs a value\n"},
        {2, {"--nope"}, "zorvik-sdk-demo: unknown option --nope\nTry 'zorvik-sdk-demo --help'.\n"},
    };
    for (const BadLine& bad : cases) {
        // at() throws on an index outside the list, so a wrong entry fails the test instead of
        // reading past the end.
        const Program& program = Programs().at(bad.program);
        ProgramRun run = RunProgram(program.path, bad.args);
        // Rebuilt only for the failure messages; the arguments are run from the vector, so an
        // empty one still reaches the program.
        std::string line = program.name;
        for (const auto& arg : bad.args)
            line += " " + arg;
        EXPECT_EQ(run.status, 2) << line;
        EXPECT_TRUE(run.err.starts_with(bad.error)) << line << "\n" << run.err;
        // Nothing may reach stdout, where a script would take it for a result.
        EXPECT_EQ(run.out, "") << line;
    }
}

// After "--" the word "--keys" is the DIR operand, not an unknown option. The "--" has to follow
// the command; the table above has the refused case where it comes first.
TEST(CommandLine, DoubleDashEndsTheOptions) {
    testing_support::TempFolder scratch;
    std::string folder = scratch.Path().string();
    // The folder name is relative, so the run gets the scratch folder as its third argument, and
    // the key is looked for under it.
    ProgramRun run = RunProgram(ZORVIK_CONTENT_TOOL, {"keygen", "--", "--keys"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder + "/--keys/signing.pub"));
}

} // namespace

} // namespace zorvik
