#include "CommandLine.h"
#include "ContentBuilder.h"
#include "ContentVerifier.h"
#include "SigningKeys.h"
#include "generated/ContentKeys.h"

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <httplib.h>
#include <map>
#include <optional>
#include <string>

namespace {

using cli::ExitFailed;
using cli::ExitOk;

int Fail(std::string_view error) {
    fmt::print(stderr, "zorvik-content: {}\n", error);
    return ExitFailed;
}

// Each command registers its arguments and returns what runs it once the command line has been parsed.
using Command = std::function<int()>;

Command AddKeygen(cli::CommandLine& line) {
    CLI::App* command = line.AddCommand(
        "keygen", "make an Ed25519 key pair for module signatures",
        R"(Writes a new Ed25519 key pair into DIR: signing.key (the secret key, PEM, mode 0600) and signing.pub
(the public key, PEM). Existing files are never overwritten. Give signing.pub to the launcher's build
(ZORVIK_SIGNING_PUBLIC_KEY_FILE) and signing.key to 'build --secret-key'.
)");
    auto folder = std::make_shared<std::string>();
    command->add_option("DIR", *folder, "the folder for the key pair")->required();
    return [folder] {
        if (auto status = content::GenerateKeyPair(*folder, content::KeyRole::Module); !status.Ok())
            return Fail(status.Error());
        fmt::print("wrote {0}/signing.key and {0}/signing.pub\n", *folder);
        return ExitOk;
    };
}

Command AddBuild(cli::CommandLine& line) {
    CLI::App* command = line.AddCommand(
        "build", "build a content source folder into the server and built-in layouts",
        R"(Builds the content source folder SOURCE (content.json and VERSION.txt, see docs/content-format.md):
  OUT/server/CDN/<P>/<package>/Default/   VERSION.txt, FORCE_UPDATE_VERSION.txt and the folder <V>, the
                                          package's remote root: version file, manifest, its hash, bundles
  OUT/builtin/                            VERSION.txt and AssetPackages/<package>/, the app's built-in files
Bundles are stored plain, "offset" or "stream" (XOR with the build's bundle key) as the source says, their
entries zstd-compressed unless the source says "compression": "none"; their file names carry their SHA-256.
Code modules get a detached Ed25519 signature beside them. When OUT holds earlier versions of the package,
the new remote root also gets, for each bundle that changed since one of the K latest of them, a patch
"<old sha256>_<new sha256>.patch" from the old file to the new one, listed in the manifest; a patch larger
than half the new file is not written.
)");
    auto options = std::make_shared<content::BuildOptions>();
    options->Platform = "PC";
    options->SecretKey = ZORVIK_DEFAULT_SECRET_KEY_FILE;
    options->ReleaseKey = ZORVIK_DEFAULT_RELEASE_SECRET_KEY_FILE;
    options->RootKey = ZORVIK_DEFAULT_ROOT_SECRET_KEY_FILE;
    command->add_option("SOURCE", options->Source, "the content source folder")->required();
    command->add_option("OUT", options->Out, "the output folder")->required();
    command->add_option("--platform", options->Platform, "Android, IPhone, WebGL or PC (default PC)")
        ->type_name("P");
    command
        ->add_option("--resource-version", options->ResourceVersion,
                     "the resource version (default: SOURCE/VERSION.txt)")
        ->type_name("V");
    command
        ->add_option("--package-version", options->PackageVersion,
                     "the package version (default: content.json's, else one derived from the bundles)")
        ->type_name("V");
    command
        ->add_option("--secret-key", options->SecretKey,
                     "signing key (default: the development key this build was configured with)")
        ->type_name("FILE");
    command
        ->add_option("--patch-versions", options->PatchVersions,
                     "how many of the latest earlier versions get patches (default 3; 0: none)")
        ->type_name("K")
        ->check(CLI::Range(0, 1000));
    return [options] {
        auto summary = content::BuildContent(*options);
        if (!summary.Ok())
            return Fail(summary.Error());
        fmt::print(
            "built package version {} for resource version {}: {} bundles, {} assets, {} patches, into {}\n",
            summary->PackageVersion, summary->ResourceVersion, summary->Bundles, summary->Assets,
            summary->Patches, options->Out.string());
        return ExitOk;
    };
}

Command AddVerify(cli::CommandLine& line) {
    CLI::App* command = line.AddCommand(
        "verify", "check every file and signature of a build",
        R"(Checks a build's output: every version file, every manifest against its hash file, every bundle's size and
SHA-256 against its manifest, every module signature against the public key. Stops at the first fault,
names it, and exits with status 1.
)");
    auto out = std::make_shared<std::string>();
    auto keyFile = std::make_shared<std::optional<std::string>>();
    command->add_option("OUT", *out, "the output folder of a build")->required();
    command
        ->add_option("--public-key", *keyFile,
                     "the modules' public key, PEM (default: the one compiled into the launcher)")
        ->type_name("FILE");
    return [out, keyFile] {
        std::string publicKey = zorvik::SigningPublicKeyPem;
        if (*keyFile) {
            std::FILE* in = std::fopen((*keyFile)->c_str(), "rb");
            if (!in)
                return Fail(fmt::format("cannot read the public key {}", **keyFile));
            publicKey.clear();
            for (int c; (c = std::fgetc(in)) != EOF;)
                publicKey += static_cast<char>(c);
            std::fclose(in);
        }
        std::size_t checked = 0;
        if (auto status = content::VerifyContent(*out, publicKey, checked); !status.Ok())
            return Fail(status.Error());
        fmt::print("verified {} files in {}\n", checked, *out);
        return ExitOk;
    };
}

struct ServeOptions {
    std::string folder;
    int port = 8080;
};

Command AddServe(cli::CommandLine& line) {
    CLI::App* command = line.AddCommand(
        "serve", "serve a folder over HTTP on 127.0.0.1",
        R"(Serves the files below DIR over HTTP until interrupted, printing the address first. For development:
any static server serves the same folder.
)");
    auto options = std::make_shared<ServeOptions>();
    command->add_option("DIR", options->folder, "the folder to serve")->required();
    command->add_option("--port", options->port, "the port (default 8080; 0 picks a free one)")
        ->type_name("N")
        ->check(CLI::Range(0, 65535));
    return [options] {
        httplib::Server server;
        if (!std::filesystem::is_directory(options->folder) || !server.set_mount_point("/", options->folder))
            return Fail(fmt::format("{} is not a folder", options->folder));
        int port = options->port;
        if (port == 0)
            port = server.bind_to_any_port("127.0.0.1");
        else if (!server.bind_to_port("127.0.0.1", port))
            port = -1;
        if (port < 0)
            return Fail("cannot listen on 127.0.0.1");
        fmt::print("serving {} on http://127.0.0.1:{}/\n", options->folder, port);
        std::fflush(stdout);
        return server.listen_after_bind() ? ExitOk : Fail("the server stopped");
    };
}

} // namespace

int main(int argc, char** argv) {
    cli::CommandLine line("zorvik-content", "Builds, checks, signs and serves the launcher's content.",
                          fmt::format("zorvik-content {}", ZORVIK_TOOL_VERSION));
    line.App().require_subcommand(1);
    line.App().footer(
        "'zorvik-content COMMAND --help' describes a command. Exit status: 0 done, 1 failed, 2 bad "
        "usage.\n");
    std::map<std::string, Command> commands = {{"keygen", AddKeygen(line)},
                                               {"build", AddBuild(line)},
                                               {"verify", AddVerify(line)},
                                               {"serve", AddServe(line)}};
    if (auto done = line.Parse(argc, argv))
        return *done;
    return commands.at(line.App().get_subcommands().front()->get_name())();
}
