/*
 * Encodes each three bytes as four symbols and pads a short tail. Decoding first checks a stray
 * final byte, then decodes every full group except the last, and leaves the last group, with its
 * padding and spare-bit checks, to decode_last_group. The decode table maps each byte to its
 * sextet or to invalid.
 */
#include "common/util/base64.hpp"

#include <array>
#include <fmt/format.h>

namespace zuvo {
namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char pad = '=';
constexpr std::uint8_t invalid = 0xFF;

// Built at compile time: every byte starts invalid and each of the 64 alphabet symbols gets its
// index, so "=" stays invalid and is handled apart.
constexpr std::array<std::uint8_t, 256> decode_table = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(invalid);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

std::uint8_t byte_at(std::string_view text, std::size_t offset) {
    return static_cast<std::uint8_t>(text[offset]);
}

std::unexpected<std::string> invalid_symbol(std::uint8_t byte, std::size_t offset) {
    return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", byte, offset));
}

// Decodes the last group (up to four symbols, possibly padded) that starts at `start`.
std::expected<void, std::string> decode_last_group(std::string_view text, std::size_t start,
                                                   std::vector<std::uint8_t>& out) {
    std::array<std::uint8_t, 4> sextets{};
    std::size_t symbols = 0;
    std::size_t padding = 0;
    std::size_t first_padding = 0;
    std::uint8_t last_symbol = 0;

    for (std::size_t i = start; i < text.size(); ++i) {
        const auto byte = byte_at(text, i);
        if (byte == pad) {
            // Padding may only follow the second or third symbol of a group.
            if (i - start < 2) {
                return invalid_symbol(byte, i);
            }
            if (padding == 0) {
                first_padding = i;
            }
            ++padding;
            continue;
        }
        // A symbol after a pad is reported at the first pad's offset: "AB=C" fails with symbol 61
        // at offset 2.
        if (padding > 0) {
            return invalid_symbol(static_cast<std::uint8_t>(pad), first_padding);
        }
        const auto sextet = decode_table[byte];
        if (sextet == invalid) {
            return invalid_symbol(byte, i);
        }
        last_symbol = byte;
        sextets[symbols++] = sextet;
    }

    // Empty text passes with no symbols. Any other last group needs two symbols to hold one byte:
    // "QUJDQ" ends in a lone symbol and fails with length 5.
    if (!text.empty() && symbols < 2) {
        return std::unexpected(fmt::format("Invalid input length: {}", start + symbols));
    }
    // Unpadded tails fail here: "QQ" has 2 symbols and no pad, while "QQ==" makes 4.
    if ((symbols + padding) % 4 != 0) {
        return std::unexpected(std::string("Invalid padding"));
    }

    // The sextets are packed from bit 31 down, leaving the low 8 bits zero.
    const std::uint32_t bits = (std::uint32_t{sextets[0]} << 26) |
                               (std::uint32_t{sextets[1]} << 20) |
                               (std::uint32_t{sextets[2]} << 14) | (std::uint32_t{sextets[3]} << 8);
    // Two symbols give 1 byte, three give 2, four give 3.
    const std::size_t bytes = symbols * 6 / 8;
    // The mask covers every bit below the decoded bytes. For "QR==" one byte is kept, and R's low
    // 4 bits 0001 fall under the mask, so it fails, while "QQ==" passes. With three bytes the mask
    // covers only the zero low byte.
    const std::uint32_t spare = ~std::uint32_t{0} >> (bytes * 8);
    if ((bits & spare) != 0) {
        return std::unexpected(
            fmt::format("Invalid last symbol {}, offset {}.", last_symbol, start + symbols - 1));
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(bits >> (24 - 8 * i)));
    }
    return {};
}

} // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Four symbols for each started group of three bytes: 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += alphabet[(group >> 18) & 0x3F];
        out += alphabet[(group >> 12) & 0x3F];
        out += alphabet[(group >> 6) & 0x3F];
        out += alphabet[group & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) {
            group |= std::uint32_t{bytes[i + 1]} << 8;
        }
        out += alphabet[(group >> 18) & 0x3F];
        out += alphabet[(group >> 12) & 0x3F];
        // One leftover byte gives two symbols and two pads; two leftover bytes give three symbols
        // and one pad.
        out += rest == 2 ? alphabet[(group >> 6) & 0x3F] : pad;
        out += pad;
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
    // For "QQ==\n" the length is 5, so the newline (10) is reported at offset 4 here. When that
    // last byte is valid, the later checks report the fault instead.
    const std::size_t remainder = text.size() % 4;
    if (remainder == 1) {
        const auto last = byte_at(text, text.size() - 1);
        if (last != pad && decode_table[last] == invalid) {
            return invalid_symbol(last, text.size() - 1);
        }
    }

    // Every complete group but the last, which may carry padding.
    std::size_t body = text.size() - remainder;
    // With no remainder, the final full group is held back because it may carry padding. With a
    // remainder, the partial tail is the last group and every full group goes through the loop
    // below.
    if (remainder == 0 && body >= 4) {
        body -= 4;
    }

    std::vector<std::uint8_t> out;
    out.reserve((text.size() + 3) / 4 * 3);
    for (std::size_t start = 0; start < body; start += 4) {
        std::uint32_t group = 0;
        for (std::size_t i = start; i < start + 4; ++i) {
            const auto byte = byte_at(text, i);
            const auto sextet = decode_table[byte];
            // A pad inside the body is invalid here, so "QQ==QUJD" fails at offset 2.
            if (sextet == invalid) {
                return invalid_symbol(byte, i);
            }
            // Four sextets shift into 24 bits, split into three bytes from the top down.
            group = (group << 6) | sextet;
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        out.push_back(static_cast<std::uint8_t>(group >> 8));
        out.push_back(static_cast<std::uint8_t>(group));
    }

    // The last group appends its bytes to the same vector after the body's bytes.
    if (auto last = decode_last_group(text, body, out); !last) {
        return std::unexpected(std::move(last.error()));
    }
    return out;
}

} // namespace zuvo
