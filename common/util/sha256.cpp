/*
 * Wraps OpenSSL's EVP digest calls for SHA-256 behind a Context that owns an EVP_MD_CTX. The
 * constructor allocates and starts the context, update feeds bytes, and finish writes the digest
 * and then starts it again, so one hasher can hash several messages in turn.
 */
#include "common/util/sha256.hpp"

#include <new>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace zuvo {

struct Sha256::Context {
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    // EVP_MD_CTX_new gives null when allocation fails; the constructor checks for that before the
    // first start.
    std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};

    // With the built-in provider these steps fail only for want of memory.
    static void check(int ok) {
        if (ok != 1) {
            throw std::bad_alloc();
        }
    }

    void start() { check(EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr)); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    if (!context_->ctx) {
        throw std::bad_alloc();
    }
    context_->start();
}

// These are defaulted here, where Context is complete, because unique_ptr needs the full type to
// delete it.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    Context::check(EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()));
}

void Sha256::update(std::string_view text) {
    Context::check(EVP_DigestUpdate(context_->ctx.get(), text.data(), text.size()));
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    // SHA-256 fills the 32-byte array; the reported length is not checked.
    Context::check(EVP_DigestFinal_ex(context_->ctx.get(), digest.data(), &length));
    context_->start();
    return digest;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

Sha256Digest sha256(std::string_view text) {
    Sha256 hasher;
    hasher.update(text);
    return hasher.finish();
}

std::string to_hex(const Sha256Digest& digest) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const auto byte : digest) {
        // The high nibble comes first, e.g. byte 0x3C gives "3c".
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    return to_hex(sha256(bytes));
}

std::string sha256_hex(std::string_view text) {
    return to_hex(sha256(text));
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    // Unequal lengths return at once, so the length itself is not hidden.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace zuvo
