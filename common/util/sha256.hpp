#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zuvo {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 (FIPS 180-4) fed piece by piece, e.g. while a download streams in.
// Fails only when memory runs out (std::bad_alloc). A moved-from hasher may only be
// assigned to or destroyed.
class Sha256 {
  public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view text);

    // The digest of everything fed so far; the hasher then starts over, empty.
    Sha256Digest finish();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest sha256(std::string_view text);

// The 64-character lower-case hexadecimal text of a digest.
std::string to_hex(const Sha256Digest& digest);

// sha256 then to_hex.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view text);

// Equality whose running time depends only on the lengths, not on where the inputs
// differ, for comparing digests (or their texts) against expected values.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
bool constant_time_equal(std::string_view a, std::string_view b);

} // namespace zuvo
