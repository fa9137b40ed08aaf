// One HTTP request as the client sends it.
#pragma once

#include "common/http/headers.hpp"

#include <optional>
#include <string>

namespace zuvo::http {

struct Request {
    // Any method token ("GET", "POST", "PUT", "DELETE", ...).
    std::string method = "GET";
    // An absolute http or https address.
    std::string url{};
    // Sent after the client's own fields; a field given here replaces the client's default of
    // that name. Without a Content-Type none is sent.
    Headers headers{};
    // Sent as it is, with a Content-Length; absent means no body (POST then sends an empty one).
    std::optional<std::string> body{};
    // False: the connection is closed after this request instead of being kept for later ones.
    bool reuse_connection = true;
};

} // namespace zuvo::http
