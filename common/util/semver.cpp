/*
 * Parses SemVer 2.0.0 text and orders versions. parse_semver splits off build metadata at the
 * first '+' and then the pre-release at the first '-' before it. It checks the three numbers with
 * parse_number and each identifier list with parse_identifiers, and every failure message quotes
 * the whole text. compare_precedence ranks the core numbers, then the pre-release identifiers, and
 * operator<=> adds the build identifiers as a last tie-break.
 */
#include "common/util/semver.hpp"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace zuvo {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Empty text also counts as numeric here, so callers must check for emptiness themselves.
bool is_numeric(std::string_view identifier) {
    return std::ranges::all_of(identifier, is_digit);
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

std::unexpected<std::string> invalid(std::string_view text, std::string_view reason) {
    return std::unexpected(fmt::format("Invalid semantic version \"{}\": {}", text, reason));
}

std::expected<std::uint64_t, std::string>
parse_number(std::string_view whole, std::string_view part, std::string_view name) {
    // Only ASCII digits get past this, so from_chars never sees a sign or any other character.
    if (part.empty() || !is_numeric(part)) {
        return invalid(whole, fmt::format("{} is not a number", name));
    }
    // A lone "0" is allowed; "01" is not.
    if (part.size() > 1 && part.front() == '0') {
        return invalid(whole, fmt::format("{} has a leading zero", name));
    }
    std::uint64_t value = 0;
    // For digit-only text the only error left is out of range, e.g. 18446744073709551616, one
    // above the uint64 maximum.
    if (std::from_chars(part.data(), part.data() + part.size(), value).ec != std::errc{}) {
        return invalid(whole, fmt::format("{} is too large", name));
    }
    return value;
}

std::expected<std::vector<std::string>, std::string>
parse_identifiers(std::string_view whole, std::string_view list, bool is_pre_release) {
    std::vector<std::string> identifiers;
    const std::string_view kind = is_pre_release ? "pre-release" : "build";
    // Each pass takes the text up to the next dot. When find gives npos, dot - start exceeds the
    // rest, so substr takes all of it. A leading, trailing or doubled dot gives an empty
    // identifier.
    for (std::size_t start = 0;;) {
        const auto dot = list.find('.', start);
        const auto identifier = list.substr(start, dot - start);
        if (identifier.empty()) {
            return invalid(whole, fmt::format("empty {} identifier", kind));
        }
        if (!std::ranges::all_of(identifier, is_identifier_char)) {
            return invalid(whole, fmt::format("invalid character in {} identifier", kind));
        }
        // Build identifiers may keep leading zeros, e.g. "+001", while "-01" is rejected.
        if (is_pre_release && identifier.size() > 1 && identifier.front() == '0' &&
            is_numeric(identifier)) {
            return invalid(whole, "numeric pre-release identifier has a leading zero");
        }
        identifiers.emplace_back(identifier);
        if (dot == std::string_view::npos) {
            return identifiers;
        }
        start = dot + 1;
    }
}

// Numeric identifiers numerically (leading zeros, allowed in build metadata, rank
// the longer text higher among equal values) and below alphanumeric ones, which
// compare by their ASCII bytes.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        // The min guards all-zero text, where find_first_not_of gives npos: "000" becomes empty,
        // i.e. the value zero.
        const auto a_value = a.substr(std::min(a.find_first_not_of('0'), a.size()));
        const auto b_value = b.substr(std::min(b.find_first_not_of('0'), b.size()));
        // With leading zeros gone, shorter digit text is the smaller number, e.g. "9" < "10"
        // though "9" > "10" as text.
        if (auto order = a_value.size() <=> b_value.size(); order != 0) {
            return order;
        }
        if (auto order = a_value <=> b_value; order != 0) {
            return order;
        }
        // Among equal values the longer text ranks higher, e.g. "1" < "01" < "001", so only
        // identical texts compare equal.
        return a.size() <=> b.size();
    }
    if (a_numeric != b_numeric) {
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a <=> b;
}

// Identifier by identifier from the left; a list that is a prefix of the other ranks lower.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end(),
                                                  compare_identifier);
}

} // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
    auto core = text;
    std::string_view pre_release;
    std::string_view build;
    bool has_pre_release = false;
    bool has_build = false;
    // '+' is found first because build metadata may hold '-', e.g. "1.0.0+build-7" keeps "build-7"
    // whole.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
        has_build = true;
    }
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        pre_release = core.substr(dash + 1);
        core = core.substr(0, dash);
        has_pre_release = true;
    }

    // Exactly two dots are looked for; a third one ends up in the patch text, which then fails as
    // not a number.
    const auto first_dot = core.find('.');
    const auto second_dot =
        first_dot == std::string_view::npos ? first_dot : core.find('.', first_dot + 1);
    // An empty core, e.g. from "-alpha", fails here as well.
    if (second_dot == std::string_view::npos) {
        return invalid(text, "expected MAJOR.MINOR.PATCH");
    }

    SemVer version;
    auto major = parse_number(text, core.substr(0, first_dot), "major version");
    if (!major) {
        return std::unexpected(std::move(major.error()));
    }
    auto minor =
        parse_number(text, core.substr(first_dot + 1, second_dot - first_dot - 1), "minor version");
    if (!minor) {
        return std::unexpected(std::move(minor.error()));
    }
    auto patch = parse_number(text, core.substr(second_dot + 1), "patch version");
    if (!patch) {
        return std::unexpected(std::move(patch.error()));
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;

    if (has_pre_release) {
        auto identifiers = parse_identifiers(text, pre_release, true);
        if (!identifiers) {
            return std::unexpected(std::move(identifiers.error()));
        }
        version.pre_release = std::move(*identifiers);
    }
    if (has_build) {
        auto identifiers = parse_identifiers(text, build, false);
        if (!identifiers) {
            return std::unexpected(std::move(identifiers.error()));
        }
        version.build = std::move(*identifiers);
    }
    return version;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        order != 0) {
        return order;
    }
    // A release ranks above its pre-releases.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    // E.g. 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta.
    return compare_identifiers(a.pre_release, b.pre_release);
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    if (auto order = compare_precedence(a, b); order != 0) {
        return order;
    }
    // Build lists only break ties, so 1.0.0 ranks below 1.0.0+1 because the empty list is a prefix
    // of any other.
    return compare_identifiers(a.build, b.build);
}

} // namespace zuvo
