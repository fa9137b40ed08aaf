// Which addresses the HTTP plugin may reach.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace appshell {

// Address patterns: "*" stands for any run of characters, "?" for one; everything else is
// matched literally against the address as the parser normalises it (scheme and host in lower
// case). {"url": "https://*"} of a grant is the pattern "https://*".
struct HttpScope {
    std::vector<std::string> allow{};
    std::vector<std::string> deny{};
};

// The normalised address when the scope admits it; otherwise a text that says why. Only http
// and https addresses with a host can be admitted, whatever the patterns say.
std::expected<std::string, std::string> admit_url(const HttpScope& scope, std::string_view url);

} // namespace appshell
