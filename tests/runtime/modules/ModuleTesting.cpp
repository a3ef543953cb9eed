/*
 * Reads files and makes keys and signatures for the module tests with OpenSSL. Private keys travel
 * between the functions as PEM text: GenerateKeyPem writes one, and PublicKeyPem and Sign parse it
 * again through ReadPrivateKey. The OpenSSL objects sit in unique_ptrs with their own free
 * functions, so they are released when a later step throws.
 */
#include "ModuleTesting.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>

namespace zorvik::module_testing {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key ReadPrivateKey(const std::string& pem) {
    // The BIO reads straight from the bytes of pem without copying them, so pem must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  &BIO_free);
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("not a PEM private key");
    return key;
}

// Write gets the BIO and returns 1 on success, as the PEM_write_bio functions do.
template <typename Write> std::string ToPem(Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (write(bio.get()) != 1)
        throw std::runtime_error("cannot write PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied out before the BIO is freed on
    // return.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string GenerateKeyPem() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    return ToPem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
}

std::string PublicKeyPem(const std::string& privateKeyPem) {
    Key key = ReadPrivateKey(privateKeyPem);
    return ToPem([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key.get()); });
}

Bytes Sign(const Bytes& bytes, const std::string& privateKeyPem) {
    Key key = ReadPrivateKey(privateKeyPem);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes long, so no call is needed to ask for the size.
    Bytes signature(64);
    std::size_t size = signature.size();
    // The digest stays null because Ed25519 does its own hashing, and it signs in one call rather
    // than in updates.
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &size, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("cannot sign");
    return signature;
}

std::optional<std::string> BuiltInSigningKey() {
    std::filesystem::path path = ZORVIK_MODULE_SIGNING_KEY_FILE;
    if (path.empty())
        return std::nullopt;
    Bytes pem = ReadFile(path);
    return std::string(pem.begin(), pem.end());
}

} // namespace zorvik::module_testing
