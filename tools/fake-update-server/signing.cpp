/*
 * Makes the test signatures the fake server hands out, using OpenSSL. Bundle manifests get plain
 * Ed25519 signatures, and program releases get minisign-format signature files. Every public call
 * rebuilds its key from a base64 32-byte seed compiled into the build, so no key state is kept
 * between calls. For a minisign file, the code signs the file's BLAKE2b-512 digest, then signs
 * that signature followed by the trusted comment, and base64-wraps tagged lines. A bad seed or key
 * id throws logic_error; an OpenSSL failure throws runtime_error.
 */
#include "tools/fake-update-server/signing.hpp"

#include "common/util/base64.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <openssl/evp.h>
#include <stdexcept>
#include <vector>

namespace zuvo::fake_update {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Deleters so OpenSSL keys and digest contexts are freed on every exit, including the throws
// below.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Views the text's bytes without copying, so the span is valid only while text is.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Key key_from_seed(std::string_view seed_base64) {
    const auto seed = base64_decode(seed_base64);
    // An Ed25519 raw private key is exactly 32 bytes. A seed that is not valid base64 or has
    // another length is a build-setting error, hence logic_error.
    if (!seed || seed->size() != 32) {
        throw std::logic_error("a test signing seed is not 32 bytes of base64");
    }
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed->data(), seed->size()));
    if (!key) {
        throw std::runtime_error("cannot make a test signing key");
    }
    return key;
}

Bytes public_half(const Key& key) {
    // An Ed25519 public key is 32 bytes; the length OpenSSL reports back then trims the buffer.
    Bytes raw(32);
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length);
    raw.resize(length);
    return raw;
}

Bytes ed25519_sign(const Key& key, std::span<const std::uint8_t> message) {
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    Bytes signature(64);
    std::size_t length = signature.size();
    // Ed25519 signs in one shot with no separate digest, so null is passed for it. Any failing
    // step, including a failed context allocation, throws.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) !=
            1) {
        throw std::runtime_error("cannot sign with a test key");
    }
    signature.resize(length);
    return signature;
}

Bytes blake2b512(std::span<const std::uint8_t> bytes) {
    // BLAKE2b-512 always yields 64 bytes, so the buffer needs no trimming.
    Bytes digest(64);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_blake2b512(), nullptr) !=
        1) {
        throw std::runtime_error("cannot hash with BLAKE2b-512");
    }
    return digest;
}

// The key id as the files carry it: the comment's 16 hexadecimal digits are a
// little-endian number, so the bytes go in reverse.
std::array<std::uint8_t, 8> updater_key_id() {
    constexpr std::string_view text = ZUVO_UPDATER_TEST_KEY_ID;
    std::array<std::uint8_t, 8> id{};
    if (text.size() != 16) {
        throw std::logic_error("the test update key id is not 16 hexadecimal digits");
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        // The pairs are read from the end: i = 0 parses the pair starting at offset 14 into id[0],
        // and i = 7 parses the pair at offset 0 into id[7].
        const auto pair = text.substr(14 - 2 * i, 2);
        const auto [end, error] =
            std::from_chars(pair.data(), pair.data() + pair.size(), id[i], 16);
        // Both digits of each pair must parse as hex, or the id is rejected.
        if (error != std::errc{} || end != pair.data() + pair.size()) {
            throw std::logic_error("the test update key id is not 16 hexadecimal digits");
        }
    }
    return id;
}

// "Ed" or "ED", the key id, then the payload.
std::string tagged_line(std::string_view algorithm, std::span<const std::uint8_t> payload) {
    // The result is the two-byte tag, the 8-byte key id, then the payload, encoded as one base64
    // line. For a 32-byte public key that is 42 bytes.
    Bytes line(algorithm.begin(), algorithm.end());
    const auto id = updater_key_id();
    line.insert(line.end(), id.begin(), id.end());
    line.insert(line.end(), payload.begin(), payload.end());
    return base64_encode(line);
}

std::string base64_text(std::string_view text) {
    return base64_encode(bytes_of(text));
}

} // namespace

std::string test_public_key() {
    return base64_encode(public_half(key_from_seed(ZUVO_OTA_TEST_SIGNING_SEED)));
}

std::string sign(std::string_view message) {
    return base64_encode(
        ed25519_sign(key_from_seed(ZUVO_OTA_TEST_SIGNING_SEED), bytes_of(message)));
}

std::string updater_test_public_key() {
    const auto key = key_from_seed(ZUVO_UPDATER_TEST_SIGNING_SEED);
    // The key file has two lines, the untrusted comment and the "Ed" key line. The whole file is
    // then base64-encoded once more.
    return base64_text(fmt::format("untrusted comment: minisign public key: {}\n{}\n",
                                   ZUVO_UPDATER_TEST_KEY_ID, tagged_line("Ed", public_half(key))));
}

std::string minisign_signature(std::string_view file, std::string_view trusted_comment) {
    const auto key = key_from_seed(ZUVO_UPDATER_TEST_SIGNING_SEED);
    // Signing the digest rather than the file is the prehashed form, which is why the line below
    // is tagged "ED" rather than "Ed".
    const auto signature = ed25519_sign(key, blake2b512(bytes_of(file)));
    Bytes covered = signature;
    covered.insert(covered.end(), trusted_comment.begin(), trusted_comment.end());
    // The global signature covers the file signature followed by the trusted comment, so altering
    // the comment fails verification even though the file signature is unchanged.
    const auto global = ed25519_sign(key, covered);
    return base64_text(
        fmt::format("untrusted comment: signature from the test build's update key\n{}\n"
                    "trusted comment: {}\n{}\n",
                    tagged_line("ED", signature), trusted_comment, base64_encode(global)));
}

} // namespace zuvo::fake_update
