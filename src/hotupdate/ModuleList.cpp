#include "hotupdate/ModuleList.h"

#include <fmt/format.h>
#include <simdjson.h>

namespace zorvik::module_list {

base::Result<std::vector<std::string>> Parse(std::string_view text) {
    using Names = base::Result<std::vector<std::string>>;
    // The limit is inclusive: 65536 bytes pass and 65537 fail, before any parsing.
    if (text.size() > ByteLimit)
        return Names::Fail(fmt::format("模块列表过大:{}字节,上限{}字节", text.size(), ByteLimit));
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    if (parser.parse(simdjson::padded_string(text)).get(array) != simdjson::SUCCESS)
        return Names::Fail("模块列表不是字符串的JSON数组");
    if (array.size() > EntryLimit)
        return Names::Fail(fmt::format("模块列表过长:{}项,上限{}项", array.size(), EntryLimit));
    std::vector<std::string> names;
    for (simdjson::dom::element element : array) {
        std::string_view name;
        if (element.get(name) != simdjson::SUCCESS)
            return Names::Fail("模块列表不是字符串的JSON数组");
        // The view points into the parser's storage, which ends with this call, so the name is
        // copied.
        names.emplace_back(name);
    }
    return names;
}

} // namespace zorvik::module_list
