#pragma once

#include <string>

namespace zorvik {

// App values that every server address is built from.
class PublicData {
public:
    // The resource version: the folder of the content server that the package is initialized against.
    // Replaced by the version check before the package is touched.
    static inline std::string Version = "1.1.7";
    static inline const std::string PackageName = "DefaultPackage";
    static inline const std::string Channel = "Default";
};

} // namespace zorvik
