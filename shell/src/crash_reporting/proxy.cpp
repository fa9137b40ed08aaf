#include "shell/src/crash_reporting/proxy.hpp"

#include <initializer_list>

namespace zuvo::crash_reporting {
namespace {

std::string first_set(std::initializer_list<const char*> names, const EnvironmentReader& read) {
    for (const char* name : names) {
        if (const char* value = read(name); value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace

std::string proxy_for(std::string_view scheme, const EnvironmentReader& read) {
    if (scheme == "https") {
        return first_set({"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}, read);
    }
    return first_set({"HTTP_PROXY", "http_proxy"}, read);
}

} // namespace zuvo::crash_reporting
