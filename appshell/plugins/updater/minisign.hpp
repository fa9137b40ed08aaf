// Public keys and signatures in the minisign file formats, and their checks.
//
// Both arrive as the base64 text of the whole file. A key file is a comment line and
// a line holding "Ed", the 8-byte key id and the 32-byte Ed25519 key; a signature
// file is an untrusted comment, a line holding the algorithm ("Ed": Ed25519 over the
// file, "ED": over its BLAKE2b-512 digest), the key id and the 64-byte signature, a
// trusted comment and the global signature over signature and trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace appshell::updater {

using KeyId = std::array<std::uint8_t, 8>;
using Ed25519Signature = std::array<std::uint8_t, 64>;
using Blake2bDigest = std::array<std::uint8_t, 64>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
    ed25519,           // "Ed": the signature covers the file itself
    ed25519_prehashed, // "ED": it covers the file's BLAKE2b-512 digest
};

struct Signature {
    SignatureAlgorithm algorithm = SignatureAlgorithm::ed25519_prehashed;
    KeyId key_id{};
    Ed25519Signature signature{};
    std::string trusted_comment;
    Ed25519Signature global_signature{};
};

std::expected<PublicKey, std::string> decode_public_key(std::string_view base64_file);
std::expected<Signature, std::string> decode_signature(std::string_view base64_file);

// The key id as the key file's comment writes it: 16 upper-case hexadecimal digits.
std::string key_id_text(const KeyId& id);

// What can be checked before the file is there: the key id, then the global
// signature over the signature and its trusted comment.
std::expected<void, std::string> verify_signature_header(const PublicKey& key,
                                                         const Signature& signature);

// The file's signature, given the file (prehashed signatures hash it first).
std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                             std::span<const std::uint8_t> file);
// A prehashed signature, given the digest computed while the file streamed in.
std::expected<void, std::string> verify_prehashed(const PublicKey& key, const Signature& signature,
                                                  const Blake2bDigest& digest);

// BLAKE2b-512 fed piece by piece.
class Blake2b512 {
  public:
    Blake2b512();
    Blake2b512(Blake2b512&&) noexcept;
    Blake2b512& operator=(Blake2b512&&) noexcept;
    ~Blake2b512();

    void update(std::span<const std::uint8_t> bytes);
    Blake2bDigest finish();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace appshell::updater
