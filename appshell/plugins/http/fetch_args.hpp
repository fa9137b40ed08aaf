// The arguments of the fetch commands, as the page sends them.
#pragma once

#include "appshell/core/command_arguments.hpp"
#include "common/http/request.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace appshell {

// `{url, method?, headers?: [name, value][], body?: string | null, timeoutMs?: number | null}`;
// fetch_send also takes `rid`, the page's own number for the request, which its caller reads.
struct FetchArgs {
    zuvo::http::Request request{};
    std::optional<std::chrono::milliseconds> timeout{};
};

// Missing or null optional keys take their defaults: "GET", no headers, no body, no time-out.
std::expected<FetchArgs, std::string> read_fetch_args(const CommandArguments& args);

} // namespace appshell
