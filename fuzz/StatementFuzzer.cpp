// Keys and release statements come from the content server before anything vouches for them: any bytes give
// a statement or a refusal, and a statement read back from what it writes is the same statement.
#include "FuzzSupport.h"
#include "runtime/assets/trust/KeysStatement.h"
#include "runtime/assets/trust/ReleaseStatement.h"
#include "runtime/assets/trust/SignedStatement.h"

#include <cstdint>
#include <string_view>

namespace zorvik {

using fuzz_support::Require;
namespace trust = assets::trust;

namespace {

void CheckSignedText(std::string_view text) {
    if (auto keys = trust::KeysStatement::Parse(text)) {
        auto again = trust::KeysStatement::Parse(keys->ToSignedText());
        Require(again && again->Version == keys->Version && again->Expires == keys->Expires &&
                again->Keys.size() == keys->Keys.size());
    }
    if (auto release = trust::ReleaseStatement::Parse(text)) {
        auto again = trust::ReleaseStatement::Parse(release->ToSignedText());
        Require(again && again->Package == release->Package &&
                again->PackageVersion == release->PackageVersion &&
                again->ReleaseNumber == release->ReleaseNumber &&
                again->ManifestSha256 == release->ManifestSha256 && again->Modules == release->Modules);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto envelope = trust::SignedStatement::Parse(text)) {
        Require(size <= trust::StatementSizeLimit);
        auto again = trust::SignedStatement::Parse(envelope->ToJson());
        Require(again && again->Signed == envelope->Signed && again->Signature == envelope->Signature);
        CheckSignedText(envelope->Signed);
    }
    CheckSignedText(text);
    return 0;
}

} // namespace zorvik
