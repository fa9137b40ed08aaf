#include "appshell/plugins/http/web_host.hpp"

#include "common/util/ascii_case.hpp"
#include "common/util/percent_encoding.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <unicode/uidna.h>
#include <vector>

namespace appshell {
namespace {

using zuvo::hex_digit;

// The pieces of `text` between the dots, empty ones included.
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(dot + 1);
    }
}

bool forbidden_in_a_domain(char c) {
    constexpr std::string_view forbidden = " #%/:<>?@[\\]^|";
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x1f || byte == 0x7f || forbidden.find(c) != std::string_view::npos;
}

// Past every value an IPv4 part can take; larger numbers are held at it.
constexpr std::uint64_t beyond_any_part = std::uint64_t{1} << 40;

// A part of an IPv4 address: decimal, octal after a leading "0", hexadecimal after "0x".
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    if (text.size() >= 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
        radix = 16;
    } else if (text.size() >= 2 && text.starts_with('0')) {
        text.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = hex_digit(c);
        if (!digit || *digit >= radix) {
            return std::nullopt;
        }
        value = std::min(value * radix + *digit, beyond_any_part);
    }
    return value;
}

// Whether the domain is to be read as an IPv4 address: its last part (a final empty one
// aside) is a number.
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_on_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    return (!last.empty() &&
            std::ranges::all_of(last, [](char c) { return c >= '0' && c <= '9'; })) ||
           ipv4_number(last).has_value();
}

std::optional<std::string> ipv4_address(std::string_view domain) {
    auto parts = split_on_dots(domain);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto number = ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    const std::uint64_t last = numbers.back();
    numbers.pop_back();
    if (std::ranges::any_of(numbers, [](std::uint64_t n) { return n > 255; }) ||
        last >= (std::uint64_t{1} << (8 * (4 - numbers.size())))) {
        return std::nullopt;
    }
    std::uint64_t address = last;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xff, (address >> 8) & 0xff,
                       address & 0xff);
}

using Ipv6 = std::array<std::uint16_t, 8>;

// The standard's IPv6 parser, an embedded IPv4 address among its forms.
std::optional<Ipv6> ipv6_pieces(std::string_view text) {
    Ipv6 address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t at = 0;
    const auto c = [&](std::size_t offset = 0) -> char {
        return at + offset < text.size() ? text[at + offset] : '\0';
    };
    const auto ended = [&] { return at >= text.size(); };
    const auto digit = [](char d) { return d >= '0' && d <= '9'; };
    if (c() == ':') {
        if (c(1) != ':') {
            return std::nullopt;
        }
        at += 2;
        compress = ++piece;
    }
    while (!ended()) {
        if (piece == 8) {
            return std::nullopt;
        }
        if (c() == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++at;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && !ended() && hex_digit(c())) {
            value = value * 16 + *hex_digit(c());
            ++at;
            ++length;
        }
        if (c() == '.' && !ended()) {
            if (length == 0 || piece > 6) {
                return std::nullopt;
            }
            at -= length;
            int numbers_seen = 0;
            while (!ended()) {
                if (numbers_seen > 0) {
                    if (c() != '.' || numbers_seen >= 4) {
                        return std::nullopt;
                    }
                    ++at;
                }
                if (!digit(c()) || ended()) {
                    return std::nullopt;
                }
                std::optional<unsigned> part;
                while (!ended() && digit(c())) {
                    const unsigned number = static_cast<unsigned>(c() - '0');
                    if (part == 0u) {
                        return std::nullopt;
                    }
                    part = part.value_or(0) * 10 + number;
                    if (*part > 255) {
                        return std::nullopt;
                    }
                    ++at;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            break;
        }
        if (c() == ':' && !ended()) {
            ++at;
            if (ended()) {
                return std::nullopt;
            }
        } else if (!ended()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

// Hexadecimal pieces in lower case, the first longest run of two or more zero pieces as "::".
std::string ipv6_text(const Ipv6& address) {
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < address.size();) {
        std::size_t run = 0;
        while (i + run < address.size() && address[i + run] == 0) {
            ++run;
        }
        if (run > longest) {
            longest = run;
            compress = i;
        }
        i += std::max<std::size_t>(run, 1);
    }
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (ignore_zero && address[i] == 0) {
            continue;
        }
        ignore_zero = false;
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        out += fmt::format("{:x}", address[i]);
        if (i != 7) {
            out += ':';
        }
    }
    return out + "]";
}

struct IdnaClose {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// UTS #46 processing as the standard asks for it: no hyphen or DNS length rules, no STD3
// rules, non-transitional.
std::optional<std::string> unicode_to_ascii(const std::string& domain) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UIDNA, IdnaClose> idna(uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    constexpr std::uint32_t ignored =
        UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
        UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const auto length = uidna_nameToASCII_UTF8(
            idna.get(), domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
            static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~ignored) != 0) {
            return std::nullopt;
        }
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
    const bool ascii =
        std::ranges::none_of(domain, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const auto parts = split_on_dots(domain);
    const bool punycode = std::ranges::any_of(parts, [](std::string_view part) {
        return zuvo::equal_ignoring_ascii_case(part.substr(0, 4), "xn--");
    });
    if (ascii && !punycode) {
        return zuvo::ascii_lower(domain);
    }
    auto converted = unicode_to_ascii(domain);
    if (!converted || converted->empty()) {
        return std::nullopt;
    }
    return converted;
}

} // namespace

std::optional<std::string> read_web_host(std::string_view input) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']')) {
            return std::nullopt;
        }
        const auto address = ipv6_pieces(input.substr(1, input.size() - 2));
        return address ? std::optional(ipv6_text(*address)) : std::nullopt;
    }
    const auto ascii = domain_to_ascii(zuvo::percent_decoded(input));
    if (!ascii || std::ranges::any_of(*ascii, forbidden_in_a_domain)) {
        return std::nullopt;
    }
    return ends_in_a_number(*ascii) ? ipv4_address(*ascii) : ascii;
}

} // namespace appshell
