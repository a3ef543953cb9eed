// A patch over plain bytes comes from the server, and its head is read before the patch's hash can be
// checked: whatever decodes must be exactly the bytes it took, and within its limits.
#include "FuzzSupport.h"
#include "runtime/assets/PlainPatch.h"

#include <algorithm>
#include <cstdint>

namespace zorvik {

using fuzz_support::Require;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = assets::DecodePlainPatchHead({data, size});
    if (!decoded || !*decoded)
        return 0;
    const auto& [head, length] = **decoded;
    Require(length <= size);
    Require(head.Codec.Valid());
    Require(head.NewHeader.size() <= assets::PlainPatchHead::MaxHeaderSize);
    Require(head.Table.size() <= assets::PlainPatchHead::MaxTableSize);
    std::vector<std::uint8_t> again = assets::EncodePlainPatchHead(head);
    Require(again.size() == length && std::equal(again.begin(), again.end(), data));
    return 0;
}

} // namespace zorvik
