/*
 * Hashes a byte span or a whole file through OpenSSL's EVP interface. Both entry points take a
 * fresh context from NewDigest, feed it and end in Finish; the owning pointer frees the context on
 * exceptions too.
 */
#include "runtime/assets/Sha256.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

namespace assets {

namespace {

struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

Digest NewDigest() {
    Digest digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    return digest;
}

// Finalizes the context, which takes no further updates afterwards. Each byte gives two
// zero-padded digits: 0x0a becomes "0a", so 32 bytes make 64 characters.
std::string Finish(EVP_MD_CTX* digest) {
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest, hash, &length);
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i)
        hex += fmt::format("{:02x}", hash[i]);
    return hex;
}

} // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    Digest digest = NewDigest();
    EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size());
    return Finish(digest.get());
}

base::Result<std::string> Sha256HexOfFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return base::Result<std::string>::Fail(
            fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
    Digest digest = NewDigest();
    std::vector<std::uint8_t> block(1 << 20);
    for (;;) {
        ssize_t got = ::read(fd, block.data(), block.size());
        // A signal came before any byte was read; the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, since close may overwrite errno before the message is built.
            int error = errno;
            ::close(fd);
            return base::Result<std::string>::Fail(
                fmt::format("cannot read {}: {}", path.string(), std::strerror(error)));
        }
        // Zero means end of file; an empty file yields the hash of no bytes.
        if (got == 0)
            break;
        // A short read leaves older data in the rest of the block, so only `got` bytes count.
        EVP_DigestUpdate(digest.get(), block.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return Finish(digest.get());
}

} // namespace assets
