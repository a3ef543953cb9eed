/*
 * Tests that a ModuleVerifier accepts a module only with a signature made over exactly its bytes
 * by the private half of its key. The keys and signatures are made at run time by the
 * module_testing helpers, and SAMPLE_MODULE names the file whose bytes are signed. The last test
 * ties the key compiled into the app to the build's signing key.
 */
#include "runtime/modules/ModuleVerifier.h"

#include "ModuleTesting.h"

#include <gtest/gtest.h>

namespace zorvik {

namespace {

using module_testing::Bytes;

TEST(ModuleVerifierTest, AcceptsOnlyASignatureOfExactlyTheseBytesByThisKey) {
    const std::string key = module_testing::GenerateKeyPem();
    auto verifier = modules::ModuleVerifier::FromPem(module_testing::PublicKeyPem(key));
    ASSERT_TRUE(verifier) << verifier.Error();
    const Bytes module = module_testing::ReadFile(SAMPLE_MODULE);
    const Bytes signature = module_testing::Sign(module, key);

    // Takes the bytes by value, so the module and signature shared by the other cases stay as they
    // are.
    auto flipped = [](Bytes bytes, std::size_t at) {
        bytes.at(at) ^= 0x01;
        return bytes;
    };
    Bytes longer = module;
    longer.push_back(0);
    struct Case {
        const char* what;
        Bytes module;
        Bytes signature;
        bool accepted;
    };
    // The first row is the control: without it a verifier that refuses everything would pass.
    const Case cases[] = {
        {"the signed bytes", module, signature, true},
        {"a flipped byte in the module", flipped(module, module.size() / 2), signature, false},
        {"a byte more in the module", longer, signature, false},
        {"a flipped byte in the signature", module, flipped(signature, 10), false},
        {"a signature by another key", module, module_testing::Sign(module, module_testing::GenerateKeyPem()),
         false},
        {"a truncated signature", module, Bytes(signature.begin(), signature.end() - 1), false},
        {"no signature", module, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verifier->Verify(c.module, c.signature).Ok(), c.accepted) << c.what;
}

TEST(ModuleVerifierTest, RefusesKeysThatAreNotEd25519PublicKeys) {
    EXPECT_FALSE(modules::ModuleVerifier::FromPem("garbage"));
    // This is well-formed PEM holding an Ed25519 key, so it shows that the kind of key is checked
    // too.
    EXPECT_FALSE(modules::ModuleVerifier::FromPem(module_testing::GenerateKeyPem())) << "a private key";
}

TEST(ModuleVerifierTest, TheBuiltInKeyIsTheBuildsSigningKey) {
    auto key = module_testing::BuiltInSigningKey();
    // Without the private half nothing can be signed to match the built-in key, so the test is
    // skipped rather than failed.
    if (!key)
        GTEST_SKIP() << "the build was given a public key without its private half";
    const Bytes module = module_testing::ReadFile(SAMPLE_MODULE);
    EXPECT_TRUE(modules::ModuleVerifier::BuiltIn().Verify(module, module_testing::Sign(module, *key)));
}

} // namespace

} // namespace zorvik
