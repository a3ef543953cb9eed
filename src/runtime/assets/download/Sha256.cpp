/*
 * Wraps OpenSSL's EVP digest for data in memory and for whole files, and checks and compares
 * digests in hex form. A new hasher is ready for Update; after FinishHex it needs a Reset before
 * it can take new data. The file hash feeds one hasher block by block, so its memory use does not
 * grow with the file.
 */
#include "runtime/assets/download/Sha256.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace zorvik::assets::download {

void Sha256::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : _context(EVP_MD_CTX_new()) {
    if (!_context)
        throw std::bad_alloc();
    Reset();
}

Sha256::~Sha256() = default;
// A moved-from object has no context left, so it may only be assigned to or destroyed.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Reset() {
    if (EVP_DigestInit_ex(_context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

void Sha256::Update(std::span<const std::byte> data) {
    EVP_DigestUpdate(_context.get(), data.data(), data.size());
}

std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(_context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half goes first: the byte 0xa7 becomes "a7".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.Update(std::as_bytes(bytes));
    return hash.FinishHex();
}

base::Result<std::string> Sha256HexOfFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return base::Result<std::string>::Fail(
            fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
    Sha256 hash;
    std::vector<std::byte> block(1 << 20);
    for (;;) {
        ssize_t got = ::read(fd, block.data(), block.size());
        // A signal interrupted the read before it brought any data, so it is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // close may overwrite errno, so the read's error is saved first.
            int error = errno;
            ::close(fd);
            return base::Result<std::string>::Fail(
                fmt::format("cannot read {}: {}", path.string(), std::strerror(error)));
        }
        if (got == 0)
            break;
        // A read may return less than a block, so only the bytes it delivered are hashed.
        hash.Update({block.data(), static_cast<std::size_t>(got)});
    }
    ::close(fd);
    return hash.FinishHex();
}

bool IsSha256Hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

bool SameDigest(std::string_view left, std::string_view right) {
    // The size check comes first because std::equal takes its length from the left side and would
    // run past a shorter right one.
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace zorvik::assets::download
