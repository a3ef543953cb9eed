/*
 * Publishes a build's server folder in two phases: Plan compares it with the destination and makes
 * an ordered list of steps, and Run copies the ones not marked Skip. Plan writes nothing, so a
 * clash it finds leaves the destination as it was. Run compares nothing again and goes by what
 * Plan saw. The order of the list is what protects readers, so Run has to keep it and stop at the
 * first failure.
 */
#include "ContentPublisher.h"

#include "ContentLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace zorvik::content {

namespace fs = std::filesystem;

namespace {

// Pointer files of one folder in the order a reader follows them upwards: the keys and the package version
// (inside the resource version's folder) before the channel's forced-update and resource version files.
int PointerRank(const fs::path& path) {
    std::string name = path.filename().string();
    if (name == "keys.json")
        return 0;
    if (name.ends_with(".version"))
        return 1;
    if (name == "FORCE_UPDATE_VERSION.txt")
        return 2;
    // VERSION.txt is what remains. It goes last because it sends readers into the new resource
    // version's folder.
    return 3;
}

// Immutable files that point at others (manifests and their hashes, release statements) after the files
// they name (bundles, patches).
bool NamesOthers(const fs::path& path) {
    std::string name = path.filename().string();
    // The pointer file keys.json would match as well, but Plan sorts pointers in a list of their
    // own.
    return name.ends_with(".json") || name.ends_with(".sha256");
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // Different sizes settle it without reading. A file that cannot be measured or opened counts
    // as different, so Plan replaces it rather than skips it.
    if (fs::file_size(a, error) != fs::file_size(b, error) || error)
        return false;
    std::FILE* left = std::fopen(a.c_str(), "rb");
    std::FILE* right = std::fopen(b.c_str(), "rb");
    bool same = left && right;
    char x[65536], y[65536];
    while (same) {
        std::size_t got = std::fread(x, 1, sizeof x, left);
        same = std::fread(y, 1, sizeof y, right) == got && std::memcmp(x, y, got) == 0;
        if (got == 0)
            break;
    }
    if (left)
        std::fclose(left);
    if (right)
        std::fclose(right);
    return same;
}

std::string SystemError(std::string_view what, const fs::path& path) {
    // The reason is taken from errno, so another failing call before this one would put its own
    // reason here.
    return fmt::format("cannot {} {}: {}", what, path.string(), std::strerror(errno));
}

// Copies `from` to `to` through a temporary file beside `to`, synced before the rename.
base::Status CopyIntoPlace(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    if (error)
        return base::Status::Fail(
            fmt::format("cannot make the folder {}: {}", to.parent_path().string(), error.message()));
    // The temporary file sits in the target's own folder because rename swaps a name in one step
    // only within one file system. For VERSION.txt and process 42 it is
    // ".VERSION.txt.publishing-42".
    fs::path temporary =
        to.parent_path() / fmt::format(".{}.publishing-{}", to.filename().string(), ::getpid());
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return base::Status::Fail(SystemError("read", from));
    int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return base::Status::Fail(SystemError("write", temporary));
    }
    std::string failure;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            failure = SystemError("read", from);
            break;
        }
        if (got == 0)
            break;
        // write may take fewer bytes than it is given: if it takes 600 of 1000, the next turn
        // writes the other 400 from offset 600.
        for (ssize_t written = 0; written < got && failure.empty();) {
            ssize_t now = ::write(out, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (now < 0)
                failure = SystemError("write", temporary);
            else
                written += now;
        }
        if (!failure.empty())
            break;
    }
    // Without the sync, a crash could leave the final name on a file whose bytes never reached the
    // disk.
    if (failure.empty() && ::fsync(out) != 0)
        failure = SystemError("write", temporary);
    ::close(in);
    // close can still report a write error, so it counts too, unless an earlier failure is already
    // noted.
    if (::close(out) != 0 && failure.empty())
        failure = SystemError("write", temporary);
    if (failure.empty() && ::rename(temporary.c_str(), to.c_str()) != 0)
        failure = SystemError("rename into place", to);
    if (!failure.empty()) {
        fs::remove(temporary, error);
        return base::Status::Fail(failure);
    }
    return {};
}

} // namespace

base::Result<ContentPublisher> ContentPublisher::Plan(const fs::path& out, const fs::path& destination) {
    using Planned = base::Result<ContentPublisher>;
    fs::path source = ServerRoot(out);
    std::error_code error;
    if (!fs::is_directory(source, error))
        return Planned::Fail(
            fmt::format("{} is not the output of a build: it has no folder \"server\"", out.string()));
    // A destination that does not exist yet is accepted, as CopyIntoPlace makes the folders it
    // needs.
    if (fs::exists(destination, error) && !fs::is_directory(destination, error))
        return Planned::Fail(fmt::format("{} is not a folder", destination.string()));
    ContentPublisher publisher(source, destination);
    std::vector<Step> immutable;
    std::vector<Step> pointers;
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        Step step{Action::Copy, fs::relative(it->path(), source), it->file_size(error),
                  IsPointerFile(it->path().filename().string())};
        fs::path there = destination / step.path;
        if (fs::exists(there, error)) {
            // A pointer file keeps its name while its content changes, so its bytes are compared.
            // An immutable file is compared by size alone, without being read.
            if (step.pointer)
                step.action = SameBytes(it->path(), there) ? Action::Skip : Action::Replace;
            else if (fs::file_size(there, error) == step.size)
                step.action = Action::Skip;
            else
                return Planned::Fail(
                    fmt::format("{} is already published with other content ({} bytes, the build has {}); "
                                "an immutable file is never replaced",
                                there.string(), fs::file_size(there, error), step.size));
        }
        (step.pointer ? pointers : immutable).push_back(std::move(step));
    }
    if (error)
        return Planned::Fail(fmt::format("cannot read {}: {}", source.string(), error.message()));
    std::stable_sort(immutable.begin(), immutable.end(), [](const Step& a, const Step& b) {
        // false sorts before true, so bundles and patches come before the .json and .sha256 files.
        // Sorting by path within each group gives the same plan every time.
        return std::pair(NamesOthers(a.path), a.path) < std::pair(NamesOthers(b.path), b.path);
    });
    std::stable_sort(pointers.begin(), pointers.end(), [](const Step& a, const Step& b) {
        // The depth is negated to put the deepest first: CDN/PC/Main/Default/v2/keys.json has 6
        // parts and sorts as -6, before CDN/PC/Main/Default/VERSION.txt with -5.
        auto depth = [](const fs::path& path) { return std::distance(path.begin(), path.end()); };
        return std::tuple(-depth(a.path), PointerRank(a.path), a.path) <
               std::tuple(-depth(b.path), PointerRank(b.path), b.path);
    });
    publisher._steps = std::move(immutable);
    publisher._steps.insert(publisher._steps.end(), pointers.begin(), pointers.end());
    return publisher;
}

base::Status ContentPublisher::Run(const std::function<void(const Step&)>& done) const {
    // Immutable files lead the list, so a failure among them leaves every pointer file as it was.
    // Planning again then skips the ones already copied.
    for (const Step& step : _steps) {
        if (step.action != Action::Skip)
            if (auto copied = CopyIntoPlace(_source / step.path, _destination / step.path); !copied.Ok())
                return copied;
        // Skipped steps are reported too, so a full run makes one call for each entry of Steps().
        if (done)
            done(step);
    }
    return {};
}

} // namespace zorvik::content
