#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo {

// A SemVer 2.0.0 version: MAJOR.MINOR.PATCH[-PRE.RELEASE][+BUILD.METADATA].
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release; // identifiers; empty for a release
    std::vector<std::string> build;       // identifiers; empty when there is none

    // Precedence, then build metadata as the tie-break (none ranks lowest): a total
    // order in which only identical versions compare equal.
    friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
    friend bool operator==(const SemVer& a, const SemVer& b) = default;
};

// Strict SemVer 2.0.0 text: numbers without leading zeros, non-empty identifiers of
// ASCII letters, digits and "-", numeric pre-release identifiers without leading
// zeros; no prefix such as "v" and no surrounding spaces.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

// SemVer 2.0.0 precedence: build metadata plays no part.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

} // namespace zuvo
