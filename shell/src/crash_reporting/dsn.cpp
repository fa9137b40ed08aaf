#include "shell/src/crash_reporting/dsn.hpp"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

namespace zuvo::crash_reporting {

std::string Dsn::envelope_url() const {
    return fmt::format("{}://{}:{}{}/api/{}/envelope/", scheme, host, port, path, project_id);
}

std::expected<Dsn, std::string> parse_dsn(std::string_view text) {
    auto url = boost::urls::parse_absolute_uri(text);
    if (!url) {
        return std::unexpected(std::string("invalid address"));
    }
    Dsn dsn;
    dsn.scheme = url->scheme();
    if (dsn.scheme != "http" && dsn.scheme != "https") {
        return std::unexpected(std::string("unsupported scheme"));
    }
    if (url->has_query() || url->has_fragment()) {
        return std::unexpected(std::string("unexpected query or fragment"));
    }
    // As written: the service knows the key by its text, and an escape decoded here could
    // make a header line of its own.
    dsn.public_key = url->encoded_user();
    if (!url->has_userinfo() || dsn.public_key.empty()) {
        return std::unexpected(std::string("missing public key"));
    }
    dsn.host = url->encoded_host();
    if (dsn.host.empty()) {
        return std::unexpected(std::string("missing host"));
    }
    if (url->has_port()) {
        if (url->port().empty() || url->port_number() == 0) {
            return std::unexpected(std::string("invalid port"));
        }
        dsn.port = url->port_number();
    } else {
        dsn.port = dsn.scheme == "https" ? 443 : 80;
    }
    const std::string_view path = url->encoded_path();
    if (path.empty()) {
        return std::unexpected(std::string("missing project id"));
    }
    // The parser lets text follow the host or port without a "/": it is no path.
    if (!path.starts_with('/')) {
        return std::unexpected(std::string("invalid address"));
    }
    const auto last = path.rfind('/');
    dsn.project_id = path.substr(last + 1);
    dsn.path = path.substr(0, last);
    if (dsn.project_id.empty()) {
        return std::unexpected(std::string("missing project id"));
    }
    return dsn;
}

} // namespace zuvo::crash_reporting
