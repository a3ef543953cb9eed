/*
 * Wraps an OpenSSL Ed25519 public key that is read from PEM text or hex digits and verifies
 * signatures. Both factories pass a checked key to the constructor, which derives the hex form and
 * the key id from the raw bytes, so a key has the same id whichever text it came from. OpenSSL's
 * error queue belongs to the thread, so the factories and Verify clear it to keep their failures
 * from showing up in unrelated calls.
 */
#include "runtime/assets/trust/Ed25519PublicKey.h"

#include "runtime/assets/download/Sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <optional>
#include <vector>

namespace zorvik::assets::trust {

namespace {

constexpr std::size_t RawKeySize = 32;

// Accepts both letter cases; -1 marks any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// High half first, in lower case: byte 58 gives 58 >> 4 = 3 and 58 & 15 = 10, hence "3a".
std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

// One bad character or an odd length rejects the whole text. Empty text yields an empty vector,
// not nullopt, so callers must check the size.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]);
        int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

Ed25519PublicKey::Ed25519PublicKey(std::shared_ptr<EVP_PKEY> key) : _key(std::move(key)) {
    std::uint8_t raw[RawKeySize];
    std::size_t length = sizeof raw;
    // The length goes in as the buffer's size and comes back as the bytes written. The factories
    // admit only Ed25519 keys, so a failure here is a programming error and throws.
    if (EVP_PKEY_get_raw_public_key(_key.get(), raw, &length) != 1 || length != RawKeySize)
        throw std::logic_error("an Ed25519 key without its raw bytes");
    _hex = ToHex(raw);
    // The id is the SHA-256 of the 32 raw bytes, not of the PEM or hex text.
    download::Sha256 hash;
    hash.Update(std::as_bytes(std::span(raw)));
    _keyId = hash.FinishHex();
}

base::Result<Ed25519PublicKey> Ed25519PublicKey::FromPem(std::string_view pem) {
    // The BIO reads the caller's text in place without copying it, which is fine as it is freed
    // before this function returns.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  &BIO_free);
    if (!bio)
        return base::Result<Ed25519PublicKey>::Fail("out of memory");
    std::shared_ptr<EVP_PKEY> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    ERR_clear_error();
    if (!key)
        return base::Result<Ed25519PublicKey>::Fail("not a PEM public key");
    // The PEM reader also accepts other key types, such as RSA, which must not reach the
    // constructor.
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return base::Result<Ed25519PublicKey>::Fail("not an Ed25519 key");
    return Ed25519PublicKey(std::move(key));
}

base::Result<Ed25519PublicKey> Ed25519PublicKey::FromHex(std::string_view hex) {
    // Qualified, because inside the class the plain name finds this factory instead of the hex
    // decoder.
    auto raw = trust::FromHex(hex);
    if (!raw || raw->size() != RawKeySize)
        return base::Result<Ed25519PublicKey>::Fail("a public key is 64 hex digits");
    std::shared_ptr<EVP_PKEY> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()), &EVP_PKEY_free);
    ERR_clear_error();
    if (!key)
        return base::Result<Ed25519PublicKey>::Fail("not an Ed25519 public key");
    return Ed25519PublicKey(std::move(key));
}

bool Ed25519PublicKey::Verify(std::span<const std::uint8_t> message,
                              std::span<const std::uint8_t> signature) const {
    // A wrong length is an ordinary failed verification, settled before OpenSSL is called.
    if (signature.size() != Ed25519SignatureSize)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally: no digest is named and the message goes in one piece.
    bool verified =
        context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, _key.get()) == 1 &&
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) ==
            1;
    // Cleared on success and failure alike. Only a return of exactly 1 counted as verified above,
    // since OpenSSL reports errors with other values, including negative ones.
    ERR_clear_error();
    return verified;
}

} // namespace zorvik::assets::trust
