/*
 * Parses minisign public key and signature files and checks Ed25519 signatures against them. Both
 * decoders take the base64 text of the whole file, split it into lines and decode each binary line
 * to an exact size, then read algorithm, key id and key or signature at fixed offsets.
 * verify_signature_header needs only key and signature, so it can run before anything is fetched.
 * verify_file or verify_prehashed then checks the content, the latter against a digest that a
 * Blake2b512 built up while the file arrived. Blake2b512 wraps an OpenSSL digest context kept
 * behind a pointer to a type declared only here.
 */
#include "appshell/plugins/updater/minisign.hpp"

#include "common/util/base64.hpp"
#include "common/util/ed25519.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <new>
#include <openssl/evp.h>
#include <vector>

namespace appshell::updater {

namespace {

// Comment lines must begin with these prefixes exactly, blank included: "untrusted comment:text"
// without the blank is refused as no signature file.
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
// Decoded sizes of the binary lines: 2 algorithm bytes and the 8-byte key id, then the 32-byte key
// (42 bytes in all) or the 64-byte signature (74 in all); decode_line refuses any other length.
constexpr std::size_t key_line_size = 2 + 8 + 32;
constexpr std::size_t signature_line_size = 2 + 8 + 64;

// Deleter that lets the unique_ptr in Blake2b512::Context hand its context back to OpenSSL.
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The outer base64 layer: the whole file's text, before it is split into lines.
std::expected<std::string, std::string> decode_file_text(std::string_view base64_file) {
    auto bytes = zuvo::base64_decode(base64_file);
    if (!bytes) {
        return std::unexpected(fmt::format("not base64: {}", bytes.error()));
    }
    return std::string(bytes->begin(), bytes->end());
}

// The file's lines without their line ends ("\n", or "\r\n"); a last line end is
// optional.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // Each pass takes one line. A text ending in "\n" yields no empty last line, and one without a
    // final line end keeps its last line, so "a\r\nb\n" and "a\nb" both give {"a", "b"}, while
    // "a\n\n" gives {"a", ""}.
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

// Decodes one binary line and insists on its exact length, so that the fixed offsets read by take
// never run past the end; `what` names the line in the error, e.g. "the key line holds 40 bytes
// instead of 42".
std::expected<std::vector<std::uint8_t>, std::string>
decode_line(std::string_view line, std::size_t size, std::string_view what) {
    auto bytes = zuvo::base64_decode(line);
    if (!bytes) {
        return std::unexpected(fmt::format("the {} line is not base64: {}", what, bytes.error()));
    }
    if (bytes->size() != size) {
        return std::unexpected(
            fmt::format("the {} line holds {} bytes instead of {}", what, bytes->size(), size));
    }
    return bytes;
}

// Copies N bytes from `offset`. Every caller stays within the size decode_line checked: 2+8 and
// 10+32 of 42, 2+8 and 10+64 of 74, 0+64 of 64.
template <std::size_t N>
std::array<std::uint8_t, N> take(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
    return out;
}

// Both algorithms end in this one Ed25519 check; only the message differs: the file itself or its
// 64-byte digest.
std::expected<void, std::string> verify_message(const PublicKey& key, const Signature& signature,
                                                std::span<const std::uint8_t> message) {
    if (!zuvo::ed25519_verify(key.key, signature.signature, message)) {
        return std::unexpected("The update's signature does not match the downloaded file");
    }
    return {};
}

} // namespace

// Exactly two lines are required, so a key file with a third line is refused, even a blank one
// left by a doubled final line end.
std::expected<PublicKey, std::string> decode_public_key(std::string_view base64_file) {
    const auto fail = [](std::string cause) {
        return std::unexpected(fmt::format("Invalid update public key: {}", cause));
    };
    const auto text = decode_file_text(base64_file);
    if (!text) {
        return fail(text.error());
    }
    const auto lines = split_lines(*text);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) {
        return fail("expected a comment line and a key line");
    }
    const auto bytes = decode_line(lines[1], key_line_size, "key");
    if (!bytes) {
        return fail(bytes.error());
    }
    // Only "Ed" keys are read; bytes 2 to 9 are the id and bytes 10 to 41 the key.
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return fail("unknown key algorithm");
    }
    return PublicKey{take<8>(*bytes, 2), take<32>(*bytes, 10)};
}

// Four lines in a fixed order. The untrusted comment is checked only for its prefix and kept
// nowhere, so changing its text still lets the signature verify.
std::expected<Signature, std::string> decode_signature(std::string_view base64_file) {
    const auto fail = [](std::string cause) {
        return std::unexpected(fmt::format("Invalid update signature: {}", cause));
    };
    const auto text = decode_file_text(base64_file);
    if (!text) {
        return fail(text.error());
    }
    const auto lines = split_lines(*text);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) ||
        !lines[2].starts_with(trusted_prefix)) {
        return fail("expected an untrusted comment, a signature, a trusted comment and a "
                    "global signature");
    }
    const auto line = decode_line(lines[1], signature_line_size, "signature");
    if (!line) {
        return fail(line.error());
    }
    // The global signature line carries no algorithm or id, only 64 bytes.
    const auto global = decode_line(lines[3], 64, "global signature");
    if (!global) {
        return fail(global.error());
    }
    Signature signature;
    // The second byte alone tells the two algorithms apart: "Ed" signs the file, "ED" its
    // BLAKE2b-512 digest.
    if ((*line)[0] == 'E' && (*line)[1] == 'd') {
        signature.algorithm = SignatureAlgorithm::ed25519;
    } else if ((*line)[0] == 'E' && (*line)[1] == 'D') {
        signature.algorithm = SignatureAlgorithm::ed25519_prehashed;
    } else {
        return fail("unknown signature algorithm");
    }
    signature.key_id = take<8>(*line, 2);
    signature.signature = take<64>(*line, 10);
    // Kept without its prefix, exactly the text the global signature covers.
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    signature.global_signature = take<64>(*global, 0);
    return signature;
}

std::string key_id_text(const KeyId& id) {
    // The file's comment shows the id as a little-endian number.
    std::string text;
    // Walks the id from its last byte to its first, two upper-case digits each: the bytes 0x01,
    // 0x02, … 0x08 read "0807060504030201".
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        text += fmt::format("{:02X}", *byte);
    }
    return text;
}

std::expected<void, std::string> verify_signature_header(const PublicKey& key,
                                                         const Signature& signature) {
    // The ids are compared first so that a signature by another key is named as such; matching ids
    // alone prove nothing, which is why the global signature follows.
    if (signature.key_id != key.key_id) {
        return std::unexpected(
            fmt::format("The update is signed with key {}, not with the update key {}",
                        key_id_text(signature.key_id), key_id_text(key.key_id)));
    }
    // The covered message is the 64 signature bytes followed by the trusted comment's text, so
    // changing either the signature line or the trusted comment breaks the global signature.
    std::vector<std::uint8_t> covered(signature.signature.begin(), signature.signature.end());
    covered.insert(covered.end(), signature.trusted_comment.begin(),
                   signature.trusted_comment.end());
    if (!zuvo::ed25519_verify(key.key, signature.global_signature, covered)) {
        return std::unexpected("The update signature's trusted comment does not verify");
    }
    return {};
}

std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                             std::span<const std::uint8_t> file) {
    // An "Ed" signature is checked against the whole file; any other goes the digest way, where
    // verify_prehashed checks the algorithm once more.
    if (signature.algorithm == SignatureAlgorithm::ed25519) {
        return verify_message(key, signature, file);
    }
    Blake2b512 hasher;
    hasher.update(file);
    return verify_prehashed(key, signature, hasher.finish());
}

std::expected<void, std::string> verify_prehashed(const PublicKey& key, const Signature& signature,
                                                  const Blake2bDigest& digest) {
    // An "Ed" signature given a digest is refused, so a signature of the file never passes as one
    // of its digest.
    if (signature.algorithm != SignatureAlgorithm::ed25519_prehashed) {
        return std::unexpected("The update's signature covers the file, not its digest");
    }
    return verify_message(key, signature, digest);
}

// The context type is complete only here, so OpenSSL's header stays out of minisign.hpp.
struct Blake2b512::Context {
    std::unique_ptr<EVP_MD_CTX, ContextFree> md{EVP_MD_CTX_new()};
};

// A missing context or a failed start throws, so every constructed hasher holds a ready context.
Blake2b512::Blake2b512() : context_(std::make_unique<Context>()) {
    if (!context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_blake2b512(), nullptr) != 1) {
        throw std::bad_alloc();
    }
}
// Defaulted here, where Context is complete, because the unique_ptr's deleter needs the complete
// type; a moved-from hasher holds no context.
Blake2b512::Blake2b512(Blake2b512&&) noexcept = default;
Blake2b512& Blake2b512::operator=(Blake2b512&&) noexcept = default;
Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(context_->md.get(), bytes.data(), bytes.size());
}

// After the digest is read out the context is started afresh, so the same hasher can hash another
// input without being rebuilt.
Blake2bDigest Blake2b512::finish() {
    Blake2bDigest digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_->md.get(), digest.data(), &size);
    EVP_DigestInit_ex(context_->md.get(), EVP_blake2b512(), nullptr);
    return digest;
}

} // namespace appshell::updater
