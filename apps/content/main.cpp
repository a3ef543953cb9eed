/*
 * Runs a command line tool that makes keys, issues keys statements, and builds, verifies,
 * publishes and serves content. Each Add function registers one command and its options, then
 * returns a closure over the same options object. Parsing fills that object, and main afterwards
 * runs the closure of the command that was given, so option values are final only inside the
 * closures. The closures do the checks that need files or several options together, call into the
 * content library, and turn its results into a printed line and an exit status.
 */
#include "BuildTreeKeys.h"
#include "CommandLine.h"
#include "ContentBuilder.h"
#include "ContentLayout.h"
#include "ContentPublisher.h"
#include "ContentServer.h"
#include "ContentVerifier.h"
#include "ProgramFiles.h"
#include "ProgressLine.h"
#include "SigningKeys.h"
#include "generated/ContentKeys.h"
#include "runtime/assets/trust/KeysStatement.h"
#include "runtime/assets/trust/SignedStatement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zorvik {

namespace {

using cli::ExitFailed;
using cli::ExitOk;

// Returns the exit status so that a closure can report and leave in one statement. Errors go to
// stderr, which keeps stdout for results.
int Fail(std::string_view error) {
    fmt::print(stderr, "zorvik-content: {}\n", error);
    return ExitFailed;
}

// Each command registers its arguments and returns what runs it once the command line has been parsed.
using Command = std::function<int()>;

// "30d", "12h", "90m", "45s": a span of time in seconds, or nothing for other text.
std::optional<std::int64_t> ParseDuration(const std::string& text) {
    // Reads the digits before the last character and multiplies by the unit that character names:
    // "12h" gives 12 * 3600 = 43200. Signs, spaces and fractions are refused because each
    // character before the unit must be a digit.
    static const std::map<char, std::int64_t> Units = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
    // The shortest valid text is one digit and a unit, so a bare "d" or "5" is refused here.
    if (text.size() < 2 || !Units.contains(text.back()))
        return std::nullopt;
    std::int64_t count = 0;
    for (char c : text.substr(0, text.size() - 1)) {
        // The limit is tested before the next digit is added, so count ends at 10,000,000,009 at
        // most. Times 86400 that is about 8.6e14, well inside 64 bits.
        if (c < '0' || c > '9' || count > 1'000'000'000)
            return std::nullopt;
        count = count * 10 + (c - '0');
    }
    return count * Units.at(text.back());
}

// How long a statement stays valid: a duration above nothing and at most BuildOptions::MaxValidSeconds.
const cli::ValueCheck Expiry{
    "", [](const std::string& value) {
        // The returned text is the error, and an empty one accepts the value. The closures parse
        // the same text again and dereference the result without a test, so whatever passes here
        // has to parse there.
        auto seconds = ParseDuration(value);
        if (!seconds)
            return std::string("a duration is a number with s, m, h or d (30d, 12h)");
        // ParseDuration accepts "0d" as a valid zero, so zero needs this check of its own.
        if (*seconds <= 0)
            return std::string("a statement that has already expired is of no use: give a duration above 0");
        if (*seconds > content::BuildOptions::MaxValidSeconds)
            return fmt::format("at most {}d: an expiry is what ends a freeze (a server serving an old "
                               "release)",
                               content::BuildOptions::MaxValidSeconds / 86400);
        return std::string();
    }};

// Accepts the names for which PlatformFolder gives a folder, so the list of platforms is kept
// there and not here. The message quotes at most 24 characters of the value, which keeps a long
// argument from flooding it.
const cli::ValueCheck Platform{"", [](const std::string& value) {
                                   return content::PlatformFolder(value).empty()
                                              ? fmt::format("{} is none of Android, IPhone, WebGL or PC",
                                                            value.substr(0, 24))
                                              : std::string();
                               }};

struct KeygenOptions {
    std::string folder;
    bool root = false;
    bool release = false;
};

// Registers keygen. The two flags exclude each other, and with neither of them the pair is for
// modules.
Command AddKeygen(cli::CommandLine& line) {
    cli::Command command = line.AddCommand(
        "keygen", "make an Ed25519 key pair: for module signatures, the root, or a release key",
        R"(Writes a new Ed25519 key pair into DIR, the secret key (PEM, mode 0600) and the public key (PEM):
  (default)  signing.key and signing.pub: module signatures. Give signing.pub to the launcher's build
             (ZORVIK_SIGNING_PUBLIC_KEY_FILE) and signing.key to 'build --secret-key'.
  --root     root.key and root.pub: the root of signed releases. Give root.pub to the launcher's build
             (ZORVIK_ROOT_PUBLIC_KEY_FILE); keep root.key offline, it only signs keys statements
             ('sign-keys').
  --release  release.key and release.pub: signs release statements ('build --release-key'); a keys
             statement names release.pub.
A folder that already holds any .key or .pub file is refused whole: make each key in a folder of its own.
)");
    // The parser fills these options after this function has returned, so they live on the heap,
    // and the closure's copy of the pointer keeps them alive until it runs. The other commands do
    // the same.
    auto options = std::make_shared<KeygenOptions>();
    command.AddArgument("DIR", options->folder, "the folder for the key pair").Required();
    cli::Option root = command.AddFlag("--root", options->root, "make the root key pair");
    command.AddFlag("--release", options->release, "make a release key pair").Excludes(root);
    return [options] {
        // The order of the tests does not matter, since the parser refuses --root together with
        // --release.
        content::KeyRole role = options->root      ? content::KeyRole::Root
                                : options->release ? content::KeyRole::Release
                                                   : content::KeyRole::Module;
        if (auto status = content::GenerateKeyPair(options->folder, role); !status.Ok())
            return Fail(status.Error());
        std::string_view stem = content::KeyFileStem(role);
        fmt::print("wrote {0}/{1}.key and {0}/{1}.pub\n", options->folder, stem);
        return ExitOk;
    };
}

// The root key compiled into this program, which a launcher of the same build trusts.
const assets::trust::Ed25519PublicKey& CompiledRootKey() {
    // Parsed once, on the first call, and shared from then on. main builds the version text before
    // it parses the arguments, so a key that does not parse throws at the start of a run,
    // whichever command was given.
    static const assets::trust::Ed25519PublicKey key = [] {
        auto parsed = assets::trust::Ed25519PublicKey::FromPem(zorvik::RootPublicKeyPem);
        if (!parsed)
            throw std::logic_error("the built-in root key is broken: " + parsed.Error());
        return parsed.Value();
    }();
    return key;
}

// Shows the root key's ID, the same value sign-keys compares, so it can be matched against the key
// a statement was signed with. A development root adds its warning here.
std::string VersionText() {
    return fmt::format("zorvik-content {}\nroot key: {}{}", ZORVIK_TOOL_VERSION, CompiledRootKey().KeyId(),
                       zorvik::DevelopmentRootKey
                           ? " (a development root generated by this build: never ship what trusts it)"
                           : "");
}

// rootKey starts with the build tree's root key, and the closure treats an empty path as no key at
// all. The 0 in number is not a usable default: the option is required and has to be positive.
struct SignKeysOptions {
    std::string file;
    std::string rootKey = content::BuildTreeKeys::OfThisProgram().Root.string();
    std::optional<std::string> rootPublicKey;
    std::vector<std::string> releaseKeys;
    std::int64_t number = 0;
    std::string expires = "365d";
};

// Registers sign-keys. Its closure checks the root key, the number and each release key before it
// signs, and writes the file last, so a refused request leaves no new statement behind.
Command AddSignKeys(cli::CommandLine& line) {
    cli::Command command = line.AddCommand(
        "sign-keys", "issue a keys statement: the release keys the root allows",
        R"(Writes FILE, a keys statement signed by the root key that names the release keys allowed to sign
releases, with its number and expiry. Launchers refuse a keys statement whose number is lower than one
they have accepted, so each new statement takes a higher number. Publish it with the next build
('build --keys FILE'), which writes it as keys.json beside the release; a key left out is revoked.
)");
    auto options = std::make_shared<SignKeysOptions>();
    command.AddArgument("FILE", options->file, "the keys statement to write").Required();
    command
        .AddOption("--root-key", options->rootKey,
                   "the root's secret key (default in a development build tree: its development root)")
        .TypeName("FILE");
    command
        .AddOption("--root-public-key", options->rootPublicKey,
                   "the root public key the launcher is built with, which the root's secret key must match "
                   "(default: the one compiled into this program, see --version)")
        .TypeName("FILE");
    command
        .AddOption("--release-public-key", options->releaseKeys,
                   "a release key's public key (PEM); repeat for more")
        .TypeName("FILE")
        .Required();
    command.AddOption("--number", options->number, "the statement's number, above every earlier one")
        .TypeName("N")
        .Required()
        .Check(cli::PositiveNumber());
    command
        .AddOption("--expires", options->expires,
                   "how long it stays valid: 30d, 12h, 90m, 45s (default 365d, at most 400d)")
        .TypeName("DURATION")
        .Check(Expiry);
    return [options] {
        // Empty when the build tree supplied no root key and the option was left out.
        if (options->rootKey.empty())
            return Fail("no root key: give --root-key FILE (make the root once, on an offline machine, with "
                        "'zorvik-content keygen --root DIR', which writes DIR/root.key and DIR/root.pub)");
        auto signer = content::PublicKeyOf(options->rootKey);
        if (!signer)
            return Fail(signer.Error());
        // The key the signer must match: the one from the given file, else the one compiled in.
        auto root = options->rootPublicKey ? content::ReadPublicKey(*options->rootPublicKey)
                                           : base::Result<assets::trust::Ed25519PublicKey>(CompiledRootKey());
        if (!root)
            return Fail(root.Error());
        // Signing would work with any Ed25519 key, so a wrong root would only show once a launcher
        // refused the statement. Comparing the key IDs finds it before anything is written.
        if (signer->KeyId() != root->KeyId())
            return Fail(fmt::format(
                "{} is the secret half of key {}, not of the root key {} {}: a launcher would refuse the "
                "statement; give --root-public-key FILE with the root.pub your launcher is built with",
                options->rootKey, signer->KeyId(), root->KeyId(),
                options->rootPublicKey ? "of " + *options->rootPublicKey
                                       : std::string("compiled into this zorvik-content")));
        // The parser's check covers the lower end of the range, this one the upper.
        if (options->number > assets::trust::StatementNumberLimit)
            return Fail(
                fmt::format("--number {} is past {}, the highest a keys statement may carry (launchers "
                            "refuse it)",
                            options->number, assets::trust::StatementNumberLimit));
        assets::trust::KeysStatement keys;
        keys.Version = options->number;
        // The expiry is an absolute time in Unix seconds. The default 365d adds 365 * 86400 =
        // 31,536,000 to the current time. The dereference relies on the Expiry check having passed
        // the text, and on the default being a valid duration.
        keys.Expires = std::time(nullptr) + *ParseDuration(options->expires);
        // Keys go in as the options gave them. One file that cannot be read ends the command, so a
        // statement with a key missing, which would revoke that key, is not issued.
        for (const auto& file : options->releaseKeys) {
            auto key = content::ReadPublicKey(file);
            if (!key)
                return Fail(key.Error());
            keys.Keys.push_back(std::move(key.Value()));
        }
        auto statement = content::SignStatement(options->rootKey, keys.ToSignedText());
        if (!statement)
            return Fail(statement.Error());
        if (auto written = content::WriteTextFile(options->file, statement.Value()); !written)
            return Fail(written.Error());
        fmt::print("wrote keys statement {} to {}: {} release keys\n", keys.Version, options->file,
                   keys.Keys.size());
        return ExitOk;
    };
}

// Registers build. The options land directly in the BuildOptions that BuildContent takes, except
// for the expiry, which stays text until the closure converts it.
Command AddBuild(cli::CommandLine& line) {
    cli::Command command = line.AddCommand(
        "build", "build a content source folder into the server and built-in layouts",
        R"(Builds the content source folder SOURCE (content.json and VERSION.txt, see docs/content-format.md):
  OUT/server/CDN/<P>/<package>/Default/   VERSION.txt, FORCE_UPDATE_VERSION.txt and the folder <V>, the
                                          package's remote root: version file, manifest, its hash, bundles
  OUT/builtin/                            VERSION.txt and AssetPackages/<package>/, the app's built-in files
Bundles are stored plain, "offset" or "stream" (XOR with the build's bundle key) as the source says, their
entries zstd-compressed in 1 MiB frames on every core unless the source says "compression": "none"; their
file names carry their SHA-256. Code modules get a detached Ed25519 signature beside them. When OUT holds
earlier versions of the package, the new remote root also gets, for each bundle that changed since one of
the K latest of them, a patch "<old sha256>_<new sha256>.patch" from the old file to the new one and, for
compressed bundles, "<old sha256>_<new sha256>.plain.patch" from the old bundle's plain entries to the new
ones (the launcher compresses them again), listed in the manifest; a patch larger than half the new file is
not written, nor made when the changed bytes say it would be.
The release key signs the release statement <package>_<V>.release.json (the manifest's SHA-256 and size,
the release number, the expiry); the keys statement is written as keys.json beside it. A package version
that OUT already holds is never built again: with the same content nothing happens, with other content (in
any resource version) the build is refused.
Bundles are written and hashed piece by piece, so memory does not grow with the content; on a terminal a
progress line (files, MB, MB/s) shows once the build has run for a second.
)");
    auto options = std::make_shared<content::BuildOptions>();
    // Kept apart from the build options because they hold seconds while the command line gives
    // text such as "30d".
    auto expires = std::make_shared<std::string>("30d");
    // Defaults are set before parsing, so an option that is left out keeps its value and one that
    // is given replaces it. The same goes for the build tree's key paths below.
    options->Platform = "PC";
    content::BuildTreeKeys buildTree = content::BuildTreeKeys::OfThisProgram();
    options->SecretKey = buildTree.Module;
    options->ReleaseKey = buildTree.Release;
    options->RootKey = buildTree.Root;
    command.AddArgument("SOURCE", options->Source, "the content source folder").Required();
    command.AddArgument("OUT", options->Out, "the output folder").Required();
    command.AddOption("--platform", options->Platform, "Android, IPhone, WebGL or PC (default PC)")
        .TypeName("P")
        .Check(Platform);
    command
        .AddOption("--resource-version", options->ResourceVersion,
                   "the resource version (default: SOURCE/VERSION.txt)")
        .TypeName("V");
    command
        .AddOption("--package-version", options->PackageVersion,
                   "the package version (default: content.json's, else one derived from the bundles)")
        .TypeName("V");
    command
        .AddOption("--secret-key", options->SecretKey,
                   "module signing key (default in a build tree: the one it was configured with)")
        .TypeName("FILE");
    command
        .AddOption("--patch-versions", options->PatchVersions,
                   "how many of the latest earlier versions get patches (default 3; 0: none)")
        .TypeName("K")
        .Check(cli::Range(0, 1000));
    command
        .AddOption("--release-key", options->ReleaseKey,
                   "release signing key (default in a development build tree: its development release key)")
        .TypeName("FILE");
    command
        .AddOption(
            "--keys", options->KeysStatement,
            "the keys statement to publish, from 'sign-keys' (default in a development build tree: one "
            "issued with its development root)")
        .TypeName("FILE");
    command
        .AddOption("--root-public-key", options->RootPublicKey,
                   "the root public key the launcher is built with, which must have signed --keys (default: "
                   "the one compiled into this program, see --version)")
        .TypeName("FILE");
    command
        .AddOption("--release-number", options->ReleaseNumber,
                   "the release number (default: one more than the highest in OUT, else 1)")
        .TypeName("N")
        .Check(cli::PositiveNumber());
    command
        .AddOption("--expires", *expires,
                   "how long the release statement stays valid: 30d, 12h, 90m, 45s (default 30d, at most "
                   "400d)")
        .TypeName("DURATION")
        .Check(Expiry);
    return [options, expires] {
        options->ValidSeconds = *ParseDuration(*expires);
        // Held in an optional so that it can be ended before this closure returns: destroying it
        // finishes the line on the terminal.
        auto progress = std::make_optional<content::ProgressLine>("building");
        // The callback refers to the local progress object, which is gone after the reset below,
        // so it may be called during BuildContent but not later.
        options->Progress = [&](std::uint64_t bytes, bool done) { progress->Add(bytes, done); };
        auto summary = content::BuildContent(*options);
        // Ends the progress line first, so that the error or the summary starts on a line of its
        // own.
        progress.reset();
        if (!summary.Ok())
            return Fail(summary.Error());
        // Building the same content twice counts as success and exits with 0, so a script can
        // repeat a build without treating that case apart.
        if (summary->Unchanged)
            fmt::print("{} already holds package version {} with this content (release {}): nothing to do\n",
                       options->Out.string(), summary->PackageVersion, summary->ReleaseNumber);
        else
            fmt::print(
                "built package version {} for resource version {} as release {}: {} bundles, {} assets, "
                "{} patches, into {}\n",
                summary->PackageVersion, summary->ResourceVersion, summary->ReleaseNumber, summary->Bundles,
                summary->Assets, summary->Patches, options->Out.string());
        return ExitOk;
    };
}

// Registers verify. It needs two public keys, one for module signatures and one for the root of
// the release chain, and each falls back to the key compiled into this program.
Command AddVerify(cli::CommandLine& line) {
    cli::Command command = line.AddCommand(
        "verify", "check every file and signature of a build",
        R"(Checks a build's output: every version file, every manifest against its hash file and its signed
release (the keys statement signed by the root key, the release statement signed by a release key the keys
statement names, neither expired, the manifest's SHA-256 and size), every bundle's size and SHA-256 against
its manifest, every module signature against the public key, and every module a module list names (present,
signed, the module the release statement names there, listed once, and not the bytes of another listed
module). Stops at the first fault, names it, and exits with status 1. Files are read piece by piece; on a terminal a progress line shows after a second.
)");
    auto out = std::make_shared<std::string>();
    auto keyFile = std::make_shared<std::optional<std::string>>();
    auto rootFile = std::make_shared<std::optional<std::string>>();
    command.AddArgument("OUT", *out, "the output folder of a build").Required();
    command
        .AddOption("--public-key", *keyFile,
                   "the modules' public key, PEM (default: the one compiled into the launcher)")
        .TypeName("FILE");
    // Both names mean the public key here, unlike in sign-keys, where --root-key names the secret
    // half.
    command
        .AddOption("--root-key,--root-public-key", *rootFile,
                   "the root public key, PEM (default: the one compiled into this program, see --version)")
        .TypeName("FILE");
    return [out, keyFile, rootFile] {
        auto root = *rootFile ? content::ReadPublicKey(**rootFile)
                              : base::Result<assets::trust::Ed25519PublicKey>(CompiledRootKey());
        if (!root)
            return Fail(root.Error());
        // The module key stays PEM text because VerifyContent takes it in that form, while the
        // root key is handed over already parsed. So a root file that does not parse fails above,
        // before any checking starts.
        std::string publicKey = zorvik::SigningPublicKeyPem;
        if (*keyFile) {
            std::FILE* in = std::fopen((*keyFile)->c_str(), "rb");
            if (!in)
                return Fail(fmt::format("cannot read the public key {}", **keyFile));
            // The file replaces the compiled key whole; without the clear its text would be
            // appended to it.
            publicKey.clear();
            for (int c; (c = std::fgetc(in)) != EOF;)
                publicKey += static_cast<char>(c);
            std::fclose(in);
        }
        // Handed to VerifyContent and printed only after a success, as the number of files
        // verified.
        std::size_t checked = 0;
        auto progress = std::make_optional<content::ProgressLine>("verifying");
        auto status =
            content::VerifyContent(*out, {publicKey, root.Value()}, checked,
                                   [&](std::uint64_t bytes, bool done) { progress->Add(bytes, done); });
        progress.reset();
        if (!status.Ok())
            return Fail(status.Error());
        fmt::print("verified {} files in {}\n", checked, *out);
        return ExitOk;
    };
}

struct PublishOptions {
    std::string out;
    std::string destination;
    bool dryRun = false;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when an Action is added. The "?" is left for values outside the enum.
std::string_view ActionName(content::ContentPublisher::Action action) {
    switch (action) {
    case content::ContentPublisher::Action::Copy:
        return "copy";
    case content::ContentPublisher::Action::Replace:
        return "replace";
    case content::ContentPublisher::Action::Skip:
        return "skip";
    }
    return "?";
}

// Registers publish. The work is split in two: Plan settles the steps, and the closure then either
// lists them or runs them.
Command AddPublish(cli::CommandLine& line) {
    cli::Command command = line.AddCommand(
        "publish", "copy a build into the folder a static server or CDN serves",
        R"(Copies OUT/server into DEST (an nginx root, a mounted bucket) in the order that is safe while clients and
caches read DEST: every new bundle, patch, manifest, hash and release file first, then the pointer files
(keys.json, <package>.version, FORCE_UPDATE_VERSION.txt, VERSION.txt), the deepest first. Each file is written
under a temporary name beside its place and renamed. Files already in DEST are skipped; an immutable file
there with another size stops the publish before anything is written. See docs/publishing.md for the
cache rules the server must send.
)");
    auto options = std::make_shared<PublishOptions>();
    command.AddArgument("OUT", options->out, "the output folder of a build").Required();
    command.AddArgument("DEST", options->destination, "the folder the server serves").Required();
    command.AddFlag("--dry-run", options->dryRun,
                    "list what would be copied, replaced and skipped; write nothing");
    return [options] {
        // Both modes start from the same kind of plan, so a dry run lists the steps a real run
        // would take from the same folders, and a plan that fails ends either mode before Run.
        auto plan = content::ContentPublisher::Plan(options->out, options->destination);
        if (!plan.Ok())
            return Fail(plan.Error());
        std::size_t copied = 0, skipped = 0;
        std::uintmax_t bytes = 0;
        // Tallies one step for either mode. Replacements count as copies, and skipped files add no
        // bytes: a copy of 10 bytes, a replacement of 5 and a skip of 7 give 2 files, 15 bytes and
        // 1 skipped.
        auto count = [&](const content::ContentPublisher::Step& step) {
            if (step.action == content::ContentPublisher::Action::Skip) {
                ++skipped;
                return;
            }
            ++copied;
            bytes += step.size;
        };
        if (options->dryRun) {
            for (const auto& step : plan->Steps()) {
                fmt::print("{} {}\n", ActionName(step.action), step.path.string());
                count(step);
            }
            fmt::print("would write {} files ({} bytes) and skip {} into {}\n", copied, bytes, skipped,
                       options->destination);
            return ExitOk;
        }
        // Run gets the same tally as its callback, so the summary is built from the steps it
        // reports.
        if (auto status = plan->Run(count); !status.Ok())
            return Fail(status.Error());
        fmt::print("published {} files ({} bytes), skipped {} already there, into {}\n", copied, bytes,
                   skipped, options->destination);
        return ExitOk;
    };
}

// The default address is loopback, so other machines can connect only when --bind names another
// address.
struct ServeOptions {
    std::string folder;
    std::string address = "127.0.0.1";
    int port = 8080;
};

// Registers serve. Binding and listening are separate steps so that the address can be printed
// between them, once the port is known.
Command AddServe(cli::CommandLine& line) {
    cli::Command command = line.AddCommand(
        "serve", "serve a folder over HTTP for development",
        R"(Serves the files below DIR over HTTP until interrupted, printing the address first, with the headers of
docs/nginx/zorvik-content.conf (Cache-Control: no-cache for the pointer files, public, max-age=31536000,
immutable for the rest) and byte ranges. Each request is logged on stderr. For development: a production
server is any static server set up as docs/publishing.md says.
)");
    auto options = std::make_shared<ServeOptions>();
    command.AddArgument("DIR", options->folder, "the folder to serve").Required();
    command
        .AddOption("--bind", options->address,
                   "the address to listen on (default 127.0.0.1; 0.0.0.0 for a phone on the local network)")
        .TypeName("ADDR");
    command.AddOption("--port", options->port, "the port (default 8080; 0 picks a free one)")
        .TypeName("N")
        .Check(cli::Range(0, 65535));
    return [options] {
        if (!std::filesystem::is_directory(options->folder))
            return Fail(fmt::format("{} is not a folder", options->folder));
        content::ContentServer server(options->folder);
        // Cleared so that a value found after a failed Bind comes from that call and not from
        // earlier work. If it is still 0, no system call gave a reason, and the message blames the
        // address instead.
        errno = 0;
        // The returned port can differ from the one asked for: with --port 0 the system picks one,
        // so the line below prints this value and not the option.
        int port = server.Bind(options->address, options->port);
        if (port < 0)
            return Fail(fmt::format("cannot listen on {} port {}: {}", options->address, options->port,
                                    errno ? std::strerror(errno) : "not an address of this machine"));
        fmt::print("serving {} on http://{}:{}/\n", options->folder, options->address, port);
        // Listen does not return while the server runs, and stdout is buffered in full when it is
        // not a terminal. Without the flush, a script that waits for the address would not see it.
        std::fflush(stdout);
        return server.Listen() ? ExitOk : Fail("the server stopped");
    };
}

} // namespace

} // namespace zorvik

// Registers the commands, parses the arguments and runs the one command that was given; its result
// is the exit status.
int main(int argc, char** argv) {
    using namespace zorvik;
    cli::CommandLine line(
        "zorvik-content", "Builds, checks, signs, publishes and serves the launcher's content.",
        VersionText(),
        "'zorvik-content COMMAND --help' describes a command. Exit status: 0 done, 1 failed, 2 bad usage.\n");
    // A braced list is evaluated from left to right, so the commands are registered in the order
    // written here, although the map itself sorts them by name.
    std::map<std::string, Command> commands = {{"keygen", AddKeygen(line)},      {"build", AddBuild(line)},
                                               {"sign-keys", AddSignKeys(line)}, {"verify", AddVerify(line)},
                                               {"publish", AddPublish(line)},    {"serve", AddServe(line)}};
    // A value means the run is already over, with that exit status, and no command is started.
    if (auto done = line.Parse(argc, argv))
        return *done;
    // The map's keys have to match the names the Add functions register, because at() throws for a
    // name it does not hold.
    return commands.at(line.GivenCommand())();
}
