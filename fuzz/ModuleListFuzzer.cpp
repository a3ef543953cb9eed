// The module lists are unsigned content: any bytes give a list within the limits, or a refusal.
#include "FuzzSupport.h"
#include "hotupdate/ModuleList.h"

#include <cstdint>
#include <string_view>

namespace zorvik {

using fuzz_support::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto names = module_list::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (names)
        Require(names.Value().size() <= module_list::EntryLimit && size <= module_list::ByteLimit);
    return 0;
}

} // namespace zorvik
