#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zuvo::crash_reporting {

// Reads one environment variable; null when it is not set.
using EnvironmentReader = std::function<const char*(const char*)>;

// The proxy for events sent over `scheme`: for "http" the value of "HTTP_PROXY", else
// "http_proxy"; for "https" that of "HTTPS_PROXY", else "https_proxy", else the HTTP
// proxy. An empty variable counts as unset; "" means no proxy.
std::string proxy_for(std::string_view scheme, const EnvironmentReader& read);

} // namespace zuvo::crash_reporting
