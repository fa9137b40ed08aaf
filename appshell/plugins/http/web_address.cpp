#include "appshell/plugins/http/web_address.hpp"

#include "appshell/plugins/http/web_host.hpp"
#include "common/util/ascii_case.hpp"
#include "common/util/percent_encoding.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace appshell {
namespace {

using zuvo::ascii_lower;
using zuvo::equal_ignoring_ascii_case;
using zuvo::for_each_escape;
using zuvo::hex_digit;
using zuvo::percent_encoded;

bool in(std::string_view set, unsigned char byte) {
    return set.find(static_cast<char>(byte)) != std::string_view::npos;
}

// The standard's percent-encode sets, as far as http and https use them.
bool c0_control_set(unsigned char byte) {
    return byte < 0x20 || byte > 0x7e;
}
bool fragment_set(unsigned char byte) {
    return c0_control_set(byte) || in(" \"<>`", byte);
}
bool special_query_set(unsigned char byte) {
    return c0_control_set(byte) || in(" \"#<>'", byte);
}
bool path_set(unsigned char byte) {
    return c0_control_set(byte) || in(" \"#<>?^`{}", byte);
}

bool is_slash(char c) {
    return c == '/' || c == '\\';
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool unreserved(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// Escapes of unreserved characters (letters, digits, "-", ".", "_", "~") decoded, the
// others' digits in upper case: the one spelling of what a server reads alike.
std::string with_normal_escapes(std::string_view text) {
    std::string out;
    // A lone "%" and a hexadecimal digit before it: a decoded digit would make it an escape.
    const auto after_lone_percent = [&] {
        const auto size = out.size();
        return (size >= 1 && out[size - 1] == '%') ||
               (size >= 2 && out[size - 2] == '%' && hex_digit(out[size - 1]));
    };
    for_each_escape(
        text,
        [&](unsigned char byte) {
            const char c = static_cast<char>(byte);
            if (unreserved(byte) && !(hex_digit(c) && after_lone_percent())) {
                out += c;
            } else {
                out += percent_encoded(std::string_view(&c, 1), [](unsigned char) { return true; });
            }
        },
        [&](char c) { out += c; });
    return out;
}

// Without the C0 controls and spaces at either end and without tabs and line breaks inside.
std::string cleaned(std::string_view input) {
    const auto c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && c0_or_space(input.front())) {
        input.remove_prefix(1);
    }
    while (!input.empty() && c0_or_space(input.back())) {
        input.remove_suffix(1);
    }
    std::string out;
    std::ranges::copy_if(input, std::back_inserter(out),
                         [](char c) { return c != '\t' && c != '\n' && c != '\r'; });
    return out;
}

struct Scheme {
    std::string name; // in lower case
    std::string_view rest;
};

std::optional<Scheme> split_scheme(std::string_view text) {
    if (text.empty() || !is_alpha(text.front())) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') {
            return Scheme{ascii_lower(text.substr(0, i)), text.substr(i + 1)};
        }
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool single_dot(std::string_view segment) {
    return segment == "." || equal_ignoring_ascii_case(segment, "%2e");
}

bool double_dot(std::string_view segment) {
    return segment == ".." || equal_ignoring_ascii_case(segment, ".%2e") ||
           equal_ignoring_ascii_case(segment, "%2e.") ||
           equal_ignoring_ascii_case(segment, "%2e%2e");
}

// The path after the authority, "/" and "\" both separators: its segments encoded, "." and
// ".." segments (also spelt "%2e") taken away as the standard's path state takes them.
std::string path_of(std::string_view text) {
    if (!text.empty() && is_slash(text.front())) {
        text.remove_prefix(1);
    }
    std::vector<std::string> segments;
    for (;;) {
        const auto end = std::ranges::find_if(text, is_slash) - text.begin();
        const bool more = static_cast<std::size_t>(end) < text.size();
        std::string segment = percent_encoded(text.substr(0, end), path_set);
        if (double_dot(segment)) {
            if (!segments.empty()) {
                segments.pop_back();
            }
            if (!more) {
                segments.emplace_back();
            }
        } else if (single_dot(segment)) {
            if (!more) {
                segments.emplace_back();
            }
        } else {
            segments.push_back(std::move(segment));
        }
        if (!more) {
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(end) + 1);
    }
    std::string path;
    for (const auto& segment : segments) {
        path += '/' + segment;
    }
    return path;
}

// ":" and the port, nothing for the scheme's default port, or nothing at all for a port
// that is not one.
std::optional<std::string> port_of(std::string_view digits, std::string_view scheme) {
    if (!std::ranges::all_of(digits, is_digit)) {
        return std::nullopt;
    }
    if (digits.empty()) {
        return std::string();
    }
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 5 || (digits.size() == 5 && digits > "65535")) {
        return std::nullopt;
    }
    const std::string port(digits.empty() ? "0" : digits);
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) {
        return std::string();
    }
    return ":" + port;
}

// Host and port from the authority, the userinfo before its last "@" left out.
std::optional<std::string> host_and_port(std::string_view authority, std::string_view scheme) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    bool in_brackets = false;
    std::size_t colon = authority.size();
    for (std::size_t i = 0; i < authority.size() && colon == authority.size(); ++i) {
        in_brackets = authority[i] == '[' || (in_brackets && authority[i] != ']');
        if (authority[i] == ':' && !in_brackets) {
            colon = i;
        }
    }
    if (colon == 0) {
        return std::nullopt;
    }
    const auto host = read_web_host(authority.substr(0, colon));
    const auto port = colon < authority.size() ? port_of(authority.substr(colon + 1), scheme)
                                               : std::optional<std::string>(std::string());
    if (!host || !port) {
        return std::nullopt;
    }
    return *host + *port;
}

} // namespace

std::expected<std::string, AddressFault> read_web_address(std::string_view input) {
    const std::string text = cleaned(input);
    const auto scheme = split_scheme(text);
    if (!scheme) {
        return std::unexpected(AddressFault::invalid);
    }
    if (scheme->name != "http" && scheme->name != "https") {
        return std::unexpected(AddressFault::not_web);
    }
    std::string_view rest = scheme->rest;
    rest.remove_prefix(std::min(rest.find_first_not_of("/\\"), rest.size()));
    const auto authority_end = std::min(rest.find_first_of("/\\?#"), rest.size());
    const auto authority = host_and_port(rest.substr(0, authority_end), scheme->name);
    if (!authority) {
        return std::unexpected(AddressFault::invalid);
    }
    rest.remove_prefix(authority_end);

    const auto fragment_start = rest.find('#');
    const std::string_view before_fragment = rest.substr(0, fragment_start);
    const auto query_start = before_fragment.find('?');
    std::string address = scheme->name + "://" + *authority +
                          with_normal_escapes(path_of(before_fragment.substr(0, query_start)));
    // An empty query or fragment is left out, as the client sends none.
    if (query_start != std::string_view::npos && query_start + 1 < before_fragment.size()) {
        address += '?' + with_normal_escapes(percent_encoded(
                             before_fragment.substr(query_start + 1), special_query_set));
    }
    if (fragment_start != std::string_view::npos && fragment_start + 1 < rest.size()) {
        address += '#' + percent_encoded(rest.substr(fragment_start + 1), fragment_set);
    }
    return address;
}

} // namespace appshell
