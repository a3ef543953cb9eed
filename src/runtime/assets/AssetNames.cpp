#include "runtime/assets/AssetNames.h"

#include <fmt/format.h>

namespace assets {

namespace {

base::Status Refuse(std::string_view what, std::string_view name, std::string_view why) {
    std::string shown;
    for (char c : name)
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return base::Status::Fail(fmt::format("{} \"{}\" {}", what, shown, why));
}

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// Why `part`, one element of `name`, is unusable; empty when it is fine.
std::string_view ElementFault(std::string_view part) {
    if (part.empty())
        return "has an empty path element";
    if (part == "..")
        return "leaves its folder (\"..\")";
    if (part == ".")
        return "has a \".\" path element";
    for (char c : part) {
        if (IsControl(c))
            return "has a control character";
        if (c == '\\')
            return "has a backslash";
    }
    return {};
}

} // namespace

base::Status CheckFileName(std::string_view what, std::string_view name) {
    if (name.empty())
        return base::Status::Fail(fmt::format("{} is empty", what));
    if (name.find('/') != std::string_view::npos)
        return Refuse(what, name, "has a path separator");
    if (auto fault = ElementFault(name); !fault.empty())
        return Refuse(what, name, fault);
    return {};
}

base::Status CheckRelativePath(std::string_view what, std::string_view path) {
    if (path.empty())
        return base::Status::Fail(fmt::format("{} is empty", what));
    if (path.front() == '/')
        return Refuse(what, path, "is an absolute path");
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('/', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (auto fault = ElementFault(part); !fault.empty())
            return Refuse(what, path, fault);
        if (end == std::string_view::npos)
            return {};
        start = end + 1;
    }
}

} // namespace assets
