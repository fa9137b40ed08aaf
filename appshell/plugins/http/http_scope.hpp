// Which addresses the HTTP plugin may reach.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace appshell {

// Address patterns: "*" stands for any run of characters, "?" for one; everything else is
// matched literally against the address in the one form that read_web_address gives it, which
// is also the form the HTTP client sends (so "http://127.1/" and "http://0x7f.0.0.1/" are
// judged as "http://127.0.0.1/", "/a/%2e%2e/b" as "/b"). {"url": "https://*"} of a grant is
// the pattern "https://*".
struct HttpScope {
    std::vector<std::string> allow{};
    std::vector<std::string> deny{};
};

// The address in that form when the scope admits it; otherwise "invalid url: {url}" or "url not
// allowed on the configured http scope: {url}". Only http and https addresses can be
// admitted, whatever the patterns say.
std::expected<std::string, std::string> admit_url(const HttpScope& scope, std::string_view url);

} // namespace appshell
