#include "runtime/modules/ModuleVerifier.h"

#include "runtime/modules/ModulePublicKey.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>

namespace modules {

base::Result<ModuleVerifier> ModuleVerifier::FromPem(std::string_view pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  &BIO_free);
    if (!bio)
        return base::Result<ModuleVerifier>::Fail("out of memory");
    std::shared_ptr<EVP_PKEY> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key)
        return base::Result<ModuleVerifier>::Fail("not a PEM public key");
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return base::Result<ModuleVerifier>::Fail("not an Ed25519 key");
    return ModuleVerifier(std::move(key));
}

const ModuleVerifier& ModuleVerifier::BuiltIn() {
    static const ModuleVerifier verifier = [] {
        auto parsed = FromPem(ModulePublicKeyPem());
        if (!parsed)
            throw std::logic_error("the built-in module key is broken: " + parsed.Error());
        return parsed.Value();
    }();
    return verifier;
}

base::Status ModuleVerifier::Verify(std::span<const std::uint8_t> bytes,
                                    std::span<const std::uint8_t> signature) const {
    if (signature.size() != ModuleSignatureSize)
        return base::Status::Fail("a signature is 64 bytes");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally: no digest is named and the message goes in one piece.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, _key.get()) != 1)
        return base::Status::Fail("cannot start verifying");
    if (EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes.data(), bytes.size()) != 1)
        return base::Status::Fail("the signature does not match");
    return {};
}

} // namespace modules
