#include "ContentBuilder.h"
#include "ContentVerifier.h"
#include "SigningKeys.h"
#include "generated/ContentKeys.h"

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <httplib.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const std::map<std::string, std::string, std::less<>> Help = {
    {"", R"(Usage: zorvik-content COMMAND [ARGS]

Builds, checks, signs and serves the launcher's content.

Commands:
  keygen DIR       make an Ed25519 key pair for module signatures
  build SOURCE OUT build a content source folder into the server and built-in layouts
  verify OUT       check every file and signature of a build
  serve DIR        serve a folder over HTTP on 127.0.0.1

'zorvik-content COMMAND --help' describes a command. Exit status: 0 done, 1 failed, 2 bad usage.
)"},
    {"keygen", R"(Usage: zorvik-content keygen DIR

Writes a new Ed25519 key pair into DIR: signing.key (the secret key, PEM, mode 0600) and signing.pub
(the public key, PEM). Existing files are never overwritten. Give signing.pub to the launcher's build
(ZORVIK_SIGNING_PUBLIC_KEY_FILE) and signing.key to 'build --secret-key'.
)"},
    {"build", R"(Usage: zorvik-content build SOURCE OUT [--platform P] [--resource-version V]
                            [--package-version V] [--secret-key FILE]

Builds the content source folder SOURCE (content.json and VERSION.txt, see docs/content-format.md):
  OUT/server/CDN/<P>/<package>/Default/   VERSION.txt, FORCE_UPDATE_VERSION.txt and the folder <V>, the
                                          package's remote root: version file, manifest, its hash, bundles
  OUT/builtin/                            VERSION.txt and AssetPackages/<package>/, the app's built-in files
Bundles are stored plain, "offset" or "stream" (XOR with the build's bundle key) as the source says; their
file names carry their SHA-256. Code modules get a detached Ed25519 signature beside them.

  --platform P          Android, IPhone, WebGL or PC (default PC)
  --resource-version V  the resource version (default: SOURCE/VERSION.txt)
  --package-version V   the package version (default: content.json's, else one derived from the bundles)
  --secret-key FILE     signing key (default: the development key this build was configured with)
)"},
    {"verify", R"(Usage: zorvik-content verify OUT [--public-key FILE]

Checks a build's output: every version file, every manifest against its hash file, every bundle's size and
SHA-256 against its manifest, every module signature against the public key (default: the one compiled
into the launcher). Stops at the first fault, names it, and exits with status 1.
)"},
    {"serve", R"(Usage: zorvik-content serve DIR [--port N]

Serves the files below DIR over HTTP on 127.0.0.1 (default port 8080; 0 picks a free one) until
interrupted, printing the address first. For development: any static server serves the same folder.
)"},
};

int Usage(std::string_view command, std::string_view error) {
    fmt::print(stderr, "zorvik-content: {}\nTry 'zorvik-content {}--help'.\n", error,
               command.empty() ? "" : fmt::format("{} ", command));
    return ExitUsage;
}

// Splits the arguments after the command into positionals and "--name value" options.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string, std::less<>> options;
    bool help = false;
    std::string error;
};

Arguments Parse(const std::vector<std::string>& args, std::initializer_list<std::string_view> known) {
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg.starts_with("--")) {
            if (std::find(known.begin(), known.end(), arg) == known.end())
                parsed.error = fmt::format("unknown option {}", arg);
            else if (i + 1 == args.size())
                parsed.error = fmt::format("{} needs a value", arg);
            else
                parsed.options[arg.substr(2)] = args[++i];
        } else {
            parsed.positional.push_back(arg);
        }
    }
    return parsed;
}

std::optional<std::string> Option(const Arguments& args, std::string_view name) {
    auto found = args.options.find(name);
    return found == args.options.end() ? std::nullopt : std::optional(found->second);
}

int Fail(std::string_view error) {
    fmt::print(stderr, "zorvik-content: {}\n", error);
    return ExitFailed;
}

int Keygen(const Arguments& args) {
    if (args.positional.size() != 1)
        return Usage("keygen", "keygen takes one folder");
    if (auto status = content::GenerateKeyPair(args.positional[0]); !status.Ok())
        return Fail(status.Error());
    fmt::print("wrote {0}/signing.key and {0}/signing.pub\n", args.positional[0]);
    return ExitOk;
}

int Build(const Arguments& args) {
    if (args.positional.size() != 2)
        return Usage("build", "build takes a source folder and an output folder");
    content::BuildOptions options;
    options.Source = args.positional[0];
    options.Out = args.positional[1];
    options.Platform = Option(args, "platform").value_or("PC");
    options.ResourceVersion = Option(args, "resource-version");
    options.PackageVersion = Option(args, "package-version");
    options.SecretKey = Option(args, "secret-key").value_or(ZORVIK_DEFAULT_SECRET_KEY_FILE);
    auto summary = content::BuildContent(options);
    if (!summary.Ok())
        return Fail(summary.Error());
    fmt::print("built package version {} for resource version {}: {} bundles, {} assets, into {}\n",
               summary->PackageVersion, summary->ResourceVersion, summary->Bundles, summary->Assets,
               options.Out.string());
    return ExitOk;
}

int VerifyCommand(const Arguments& args) {
    if (args.positional.size() != 1)
        return Usage("verify", "verify takes the output folder of a build");
    std::string publicKey = zorvik::SigningPublicKeyPem;
    if (auto file = Option(args, "public-key")) {
        std::FILE* in = std::fopen(file->c_str(), "rb");
        if (!in)
            return Fail(fmt::format("cannot read the public key {}", *file));
        publicKey.clear();
        for (int c; (c = std::fgetc(in)) != EOF;)
            publicKey += static_cast<char>(c);
        std::fclose(in);
    }
    std::size_t checked = 0;
    if (auto status = content::VerifyContent(args.positional[0], publicKey, checked); !status.Ok())
        return Fail(status.Error());
    fmt::print("verified {} files in {}\n", checked, args.positional[0]);
    return ExitOk;
}

int Serve(const Arguments& args) {
    if (args.positional.size() != 1)
        return Usage("serve", "serve takes one folder");
    int port = 8080;
    if (auto text = Option(args, "port")) {
        char* end = nullptr;
        long value = std::strtol(text->c_str(), &end, 10);
        if (text->empty() || *end || value < 0 || value > 65535)
            return Usage("serve", fmt::format("--port {} is not a port number", *text));
        port = static_cast<int>(value);
    }
    httplib::Server server;
    if (!std::filesystem::is_directory(args.positional[0]) ||
        !server.set_mount_point("/", args.positional[0]))
        return Fail(fmt::format("{} is not a folder", args.positional[0]));
    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port < 0)
        return Fail("cannot listen on 127.0.0.1");
    fmt::print("serving {} on http://127.0.0.1:{}/\n", args.positional[0], port);
    std::fflush(stdout);
    return server.listen_after_bind() ? ExitOk : Fail("the server stopped");
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("", "no command");
    std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h") {
        fmt::print("{}", Help.at(""));
        return ExitOk;
    }
    if (!Help.contains(command) || command.empty())
        return Usage("", fmt::format("unknown command {}", command));
    std::initializer_list<std::string_view> known = {
        "--platform", "--resource-version", "--package-version", "--secret-key", "--public-key", "--port"};
    Arguments parsed = Parse(args, known);
    if (parsed.help) {
        fmt::print("{}", Help.at(command));
        return ExitOk;
    }
    if (!parsed.error.empty())
        return Usage(command, parsed.error);
    if (command == "keygen")
        return Keygen(parsed);
    if (command == "build")
        return Build(parsed);
    if (command == "verify")
        return VerifyCommand(parsed);
    return Serve(parsed);
}
