/*
 * Keeps a trust floor as a small JSON file and reads it back strictly. Read goes from the cheap
 * checks to the costly ones: the kind of file, its size, its JSON shape, then each key and number,
 * and the first that does not hold ends it with a reason. Save builds the same shape as text and
 * replaces the file whole.
 */
#include "runtime/assets/ReleaseTrustFile.h"

#include "runtime/assets/AtomicFile.h"
#include "runtime/assets/ContentSource.h"
#include "runtime/assets/download/Sha256.h"
#include "runtime/assets/trust/SignedStatement.h"

#include <fmt/format.h>
#include <simdjson.h>

namespace zorvik::assets {

namespace {

constexpr std::string_view FileName = "ReleaseTrust.json";

bool InRange(std::int64_t number) {
    return number >= 0 && number <= trust::StatementNumberLimit;
}

} // namespace

ReleaseTrustFile::ReleaseTrustFile(const std::filesystem::path& stateRoot, std::string_view packageName)
    : _path(stateRoot / std::string(packageName) / std::string(FileName)) {}

base::Result<trust::TrustFloor> ReleaseTrustFile::Read() const {
    using Floor = base::Result<trust::TrustFloor>;
    std::error_code error;
    if (!std::filesystem::exists(_path, error))
        return Floor::Fail(fmt::format("The trust state file {} is missing", _path.string()));
    auto damaged = [&](std::string_view why) {
        return Floor::Fail(fmt::format("The trust state file {} is damaged ({})", _path.string(), why));
    };
    if (!std::filesystem::is_regular_file(_path, error))
        return damaged("it is not a file");
    // On failure file_size returns the largest value there is and sets the error, so the error is
    // looked at first when the message is chosen.
    if (std::filesystem::file_size(_path, error) > trust::StatementSizeLimit || error)
        return damaged(error ? error.message() : "it is larger than a floor can be");
    auto bytes = ReadWholeFile(_path);
    if (!bytes)
        return damaged(bytes.Error());
    std::string text(bytes->begin(), bytes->end());
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    trust::TrustFloor floor;
    simdjson::dom::object releases;
    // Each get returns an error code that is zero on success, so the first bad step ends the
    // chain. Repeated member names are refused because simdjson lets them through and a lookup
    // would quietly pick one.
    if (parser.parse(simdjson::padded_string(text)).get(root) || root["keysVersion"].get(floor.KeysVersion) ||
        root["releases"].get(releases) || trust::DuplicateMember(text))
        return damaged("it is not a floor: keysVersion, releases");
    for (auto [key, value] : releases) {
        std::int64_t number = 0;
        if (!download::IsSha256Hex(key) || value.get(number) || !InRange(number))
            return damaged(fmt::format("the release number of key {} is not usable", key));
        floor.Releases.emplace(std::string(key), number);
    }
    if (!InRange(floor.KeysVersion))
        return damaged("its keysVersion is not usable");
    return floor;
}

base::Status ReleaseTrustFile::Save(const trust::TrustFloor& floor) const {
    std::string releases;
    // The comma goes before every item but the first: 7 and 9 give "a": 7, "b": 9. With no
    // releases the object is written as {}, which Read accepts.
    for (const auto& [key, number] : floor.Releases)
        releases += fmt::format("{}\"{}\": {}", releases.empty() ? "" : ", ", key, number);
    std::string json =
        fmt::format("{{\"keysVersion\": {}, \"releases\": {{{}}}}}\n", floor.KeysVersion, releases);
    // symlink_status does not follow links, so a link counts as not regular even when it points to
    // a file, and remove_all takes away the link, not its target.
    std::error_code error;
    // Whatever else took the file's place (a folder, a link) is not a floor, and would stop every rename.
    if (auto status = std::filesystem::symlink_status(_path, error);
        std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        std::filesystem::remove_all(_path, error);
    std::filesystem::create_directories(_path.parent_path(), error);
    if (error)
        return base::Status::Fail(fmt::format("cannot create the state folder {}: {}",
                                              _path.parent_path().string(), error.message()));
    return WriteFileAtomically(_path, {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()},
                               FlushPolicy::Durable);
}

} // namespace zorvik::assets
