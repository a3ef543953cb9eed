/*
 * Makes Ed25519 key files and signs and verifies with them through OpenSSL. Secret keys are passed
 * around as file paths and loaded for each operation, so no key stays in memory between calls.
 * Failures come back as results with a message, and the OpenSSL error queue is either read into
 * that message or cleared, because entries left in it would show up in a later, unrelated error.
 */
#include "SigningKeys.h"

#include "runtime/assets/trust/SignedStatement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik::content {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

// Takes the oldest entry from this thread's OpenSSL error queue. A code of 0 means the queue is
// empty, and the default text stays.
std::string OpenSslError() {
    unsigned long code = ERR_get_error();
    char text[256] = "unknown OpenSSL error";
    if (code)
        ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Encodes the key into a memory BIO. The buffer belongs to the BIO, so it is copied into the
// string before the BIO is freed. An empty result means the encoding failed; no cipher is given,
// so the secret PEM has no passphrase.
std::string PemOf(EVP_PKEY* key, bool secret) {
    Bio bio(BIO_new(BIO_s_mem()));
    bool written = secret ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                          : PEM_write_bio_PUBKEY(bio.get(), key);
    if (!written)
        return {};
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

// Creates `path` with `mode`, refusing to replace an existing file.
base::Status WriteNew(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    // O_EXCL makes the existence check and the creation one step, so a file that appears in
    // between is not overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return base::Status::Fail(fmt::format("cannot create {}: {}", path.string(), std::strerror(errno)));
    // The umask can remove bits from the mode given to open, so fchmod sets it exactly: 0644 under
    // umask 077 would otherwise end as 0600. A write of fewer bytes than asked counts as a
    // failure.
    bool ok =
        ::fchmod(fd, mode) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first in the condition so that it runs even when the write has failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        return base::Status::Fail(fmt::format("cannot write {}: {}", path.string(), std::strerror(errno)));
    return {};
}

} // namespace

std::string_view KeyFileStem(KeyRole role) {
    switch (role) {
    case KeyRole::Module:
        return "signing";
    case KeyRole::Root:
        return "root";
    case KeyRole::Release:
        return "release";
    }
    return "signing";
}

base::Status GenerateKeyPair(const std::filesystem::path& folder, KeyRole role) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return base::Status::Fail(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    // Any key file refuses the folder, whatever its stem: a root.pub there also stops a new
    // signing pair.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string extension = entry.path().extension().string();
        if (extension == ".key" || extension == ".pub")
            return base::Status::Fail(
                fmt::format("{} already holds the key file {}: make a new key in a new folder",
                            folder.string(), entry.path().filename().string()));
    }
    // A folder that cannot be opened looks like an empty one to the loop, so the error has to be
    // checked after it.
    if (error)
        return base::Status::Fail(fmt::format("cannot read {}: {}", folder.string(), error.message()));
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        return base::Status::Fail("cannot generate an Ed25519 key: " + OpenSslError());
    // Both halves are encoded before either is written, so an encoding failure leaves no file
    // behind.
    std::string secret = PemOf(key.get(), true);
    std::string publicKey = PemOf(key.get(), false);
    if (secret.empty() || publicKey.empty())
        return base::Status::Fail("cannot encode the key: " + OpenSslError());
    std::string stem(KeyFileStem(role));
    // The secret half goes first: if it cannot be created, no public key is left without its
    // secret.
    if (auto status = WriteNew(folder / (stem + ".key"), secret, 0600); !status.Ok())
        return status;
    return WriteNew(folder / (stem + ".pub"), publicKey, 0644);
}

namespace {

base::Result<Key> ReadSecretKey(const std::filesystem::path& secretKeyFile) {
    std::FILE* file = std::fopen(secretKeyFile.c_str(), "rb");
    if (!file)
        return base::Result<Key>::Fail(
            fmt::format("cannot open the secret key {}: {}", secretKeyFile.string(), std::strerror(errno)));
    Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    // A failed parse leaves entries in the error queue. The message below does not use them, so
    // they are dropped before they can turn up in a later OpenSslError.
    ERR_clear_error();
    // The PEM reader accepts other key types such as RSA too, so the type is checked as well as
    // the parse.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return base::Result<Key>::Fail(
            fmt::format("{} is not an Ed25519 secret key in PEM", secretKeyFile.string()));
    return key;
}

} // namespace

base::Result<assets::trust::Ed25519PublicKey> PublicKeyOf(const std::filesystem::path& secretKeyFile) {
    auto key = ReadSecretKey(secretKeyFile);
    if (!key)
        return base::Result<assets::trust::Ed25519PublicKey>::Fail(key.Error());
    // Goes through the public PEM so that the key is built by the same parser as one read from a
    // file.
    return assets::trust::Ed25519PublicKey::FromPem(PemOf(key->get(), false));
}

base::Result<assets::trust::Ed25519PublicKey> ReadPublicKey(const std::filesystem::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in)
        return base::Result<assets::trust::Ed25519PublicKey>::Fail(
            fmt::format("cannot read the public key {}: {}", file.string(), std::strerror(errno)));
    std::string pem;
    for (int c; (c = std::fgetc(in)) != EOF;)
        pem += static_cast<char>(c);
    std::fclose(in);
    auto key = assets::trust::Ed25519PublicKey::FromPem(pem);
    if (!key)
        return base::Result<assets::trust::Ed25519PublicKey>::Fail(
            fmt::format("{}: {}", file.string(), key.Error()));
    return key;
}

base::Result<std::string> SignStatement(const std::filesystem::path& secretKeyFile,
                                        const std::string& signedText) {
    // The key file is read twice: here for the key ID that goes into the envelope, and again
    // inside Sign. The signature covers the exact bytes of signedText, which the envelope carries
    // along.
    auto key = PublicKeyOf(secretKeyFile);
    if (!key)
        return base::Result<std::string>::Fail(key.Error());
    auto signature =
        Sign(secretKeyFile, {reinterpret_cast<const std::uint8_t*>(signedText.data()), signedText.size()});
    if (!signature)
        return base::Result<std::string>::Fail(signature.Error());
    return assets::trust::SignedStatement{signedText, key->KeyId(), std::move(signature.Value())}.ToJson();
}

base::Result<std::vector<std::uint8_t>> Sign(const std::filesystem::path& secretKeyFile,
                                             std::span<const std::uint8_t> message) {
    using Signature = base::Result<std::vector<std::uint8_t>>;
    auto key = ReadSecretKey(secretKeyFile);
    if (!key)
        return Signature::Fail(key.Error());
    Context context(EVP_MD_CTX_new());
    std::vector<std::uint8_t> signature(64);
    // In and out: the room in the buffer before the call, the bytes written after it.
    std::size_t length = signature.size();
    // Ed25519 does its own hashing, so no digest is named and the whole message goes in with one
    // call instead of in updates.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key->get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1)
        return Signature::Fail("cannot sign: " + OpenSslError());
    signature.resize(length);
    return signature;
}

base::Result<bool> Verify(const std::string& publicKeyPem, std::span<const std::uint8_t> message,
                          std::span<const std::uint8_t> signature) {
    // The BIO reads straight from publicKeyPem without copying it.
    Bio bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return base::Result<bool>::Fail("the public key is not an Ed25519 key in PEM");
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return base::Result<bool>::Fail("cannot verify: " + OpenSslError());
    // A signature that does not match is a normal answer, false, and not an error. Any verdict
    // other than 1 counts as false, negative ones included; an error result is kept for an
    // unusable key or a failed setup.
    int verdict =
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size());
    ERR_clear_error();
    return verdict == 1;
}

} // namespace zorvik::content
