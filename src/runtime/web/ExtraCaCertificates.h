#pragma once

#include "runtime/base/Result.h"

#include <filesystem>

namespace zorvik::web {

// CA certificates trusted for HTTPS besides the system's store, so that a studio can run a staging server
// whose certificate its own CA signed without touching the machine's store. Verification stays on: a peer
// must still present a valid certificate for its name that chains to a system CA or to one of these.
// Process-wide; set before the first request (the launcher's --ca-file). Applied to every transfer of the
// web system and of the downloader.
class ExtraCaCertificates {
public:
    // Reads `file` (PEM, one or more certificates) now; fails with a line for the user when it cannot be read
    // or holds no certificate. Later transfers trust it, earlier ones keep what they had.
    static base::Status Load(const std::filesystem::path& file);
    // Back to the system's store alone.
    static void Clear();
    // Sets the CA certificates of a libcurl handle when extra ones are loaded; nothing otherwise. Any thread.
    static void ApplyTo(void* easy);
};

} // namespace zorvik::web
