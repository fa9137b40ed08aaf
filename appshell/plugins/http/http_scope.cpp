/*
 * Admits an address only in the form that read_web_address gives it. That form must match some
 * allow pattern and no deny pattern, and it is what the caller gets back.
 */
#include "appshell/plugins/http/http_scope.hpp"

#include "appshell/plugins/http/web_address.hpp"
#include "common/util/wildcard.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace appshell {
namespace {

bool any_match(const std::vector<std::string>& patterns, std::string_view url) {
    return std::ranges::any_of(
        patterns, [&](const std::string& pattern) { return zuvo::wildcard_match(pattern, url); });
}

} // namespace

std::expected<std::string, std::string> admit_url(const HttpScope& scope, std::string_view url) {
    const auto address = read_web_address(url);
    // Only the invalid fault reads as "invalid url"; any other fault is refused as outside the
    // scope.
    if (!address && address.error() == AddressFault::invalid) {
        return std::unexpected(fmt::format("invalid url: {}", url));
    }
    if (!address || !any_match(scope.allow, *address) || any_match(scope.deny, *address)) {
        return std::unexpected(
            fmt::format("url not allowed on the configured http scope: {}", url));
    }
    return *address;
}

} // namespace appshell
