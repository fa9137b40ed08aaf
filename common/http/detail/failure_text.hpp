// Turns what curl reports about a failed transfer into our error kinds and texts.
#pragma once

#include "common/http/error.hpp"

#include <curl/curl.h>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo::http::detail {

struct FailureFacts {
    std::string url{};            // the address of the request that failed (after redirects)
    bool head_received = false;   // the failure broke off a body
    bool connected = false;       // a connection had been made
    bool connect_timeout = false; // a time-out ran out while connecting was still allowed to run
    int os_error = 0;             // the system's error number, if curl saw one
    std::string detail{};         // curl's own description
    std::optional<std::size_t> exceeded_limit{};     // the body limit that stopped the transfer
    std::optional<std::string_view> framing_fault{}; // why a head was refused
};

HttpError describe_failure(CURLcode code, const FailureFacts& facts);

HttpError builder_error(std::string cause);
HttpError builder_error(const std::string& url, std::string cause);
// A wait ended by Asio cancellation.
HttpError cancelled_error();
// The wait for one chunk, or for the rest of the body, outlasted its own time-out.
HttpError chunk_timeout_error();
// The wait for the head outlasted the send's own time-out.
HttpError head_timeout_error(const std::string& url);
HttpError busy_error();

} // namespace zuvo::http::detail
