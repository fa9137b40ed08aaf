// The arguments of the fetch commands, as the page sends them.
#pragma once

#include "common/http/request.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace appshell {

// `{url, method, headers: [name, value][], body: string | null, timeoutMs: number | null}`,
// and for fetch_send also `rid`, the page's own number for the request.
struct FetchArgs {
    zuvo::http::Request request{};
    std::optional<std::chrono::milliseconds> timeout{};
    std::optional<std::uint64_t> rid{};
};

// `{rid}` of fetch_read_body, fetch_cancel and fetch_cancel_body.
struct RequestIdArgs {
    std::uint64_t rid = 0;
};

std::expected<FetchArgs, std::string> read_fetch_args(std::string_view json);
std::expected<RequestIdArgs, std::string> read_request_id_args(std::string_view json);

} // namespace appshell
