/*
 * Checks an Ed25519 signature with OpenSSL's one-shot digest-verify calls. The key and the context
 * are owned by unique_ptrs whose deleters free them on every return.
 */
#include "shell/src/ota/signature.hpp"

#include <memory>
#include <openssl/evp.h>

namespace zuvo::ota {

namespace {

constexpr std::size_t key_size = 32;
constexpr std::size_t signature_size = 64;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool verify_ed25519(std::span<const std::uint8_t> public_key,
                    std::span<const std::uint8_t> signature, std::string_view message) {
    // The lengths are checked first, so a 31-byte key or a 63- or 65-byte signature gives plain
    // false without reaching OpenSSL.
    if (public_key.size() != key_size || signature.size() != signature_size) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 takes no digest, so that argument is null. A failed key import, allocation or init
    // each give false.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

} // namespace zuvo::ota
