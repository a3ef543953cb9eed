#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvik::base {

// A failed write in the plain words a user reads in the line before a box: "the disk is full at FOLDER" or
// "the FOLDERKIND FOLDER cannot be written", then the system's own text in brackets. Any other error is the
// system's text alone: `action` ("cannot write"), the path and strerror(error).
[[nodiscard]] std::string WriteFault(int error, std::string_view action, const std::filesystem::path& path,
                                     std::string_view folderKind = "folder");

} // namespace zorvik::base
