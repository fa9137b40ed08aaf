// The crash-reporting service's address from the environment: a refusal is one of the
// reader's own texts (it never quotes the address, which holds the key); an address that is
// read writes back and reads equal, its key can travel in the auth header as it stands, and
// the envelope address is an http or https address of the same host and port whose path is
// the address's path, "/api/", the project and "/envelope/", with no query or fragment.

#include "common/fuzz/check.hpp"
#include "common/http/detail/field_syntax.hpp"
#include "shell/src/crash_reporting/dsn.hpp"

#include <array>
#include <boost/url/parse.hpp>
#include <string>

namespace {

using zuvo::crash_reporting::Dsn;
using zuvo::crash_reporting::parse_dsn;
using zuvo::fuzz::check;

constexpr std::array refusals{
    "invalid address",    "unsupported scheme", "unexpected query or fragment",
    "missing public key", "missing host",       "invalid port",
    "missing project id"};

std::string written(const Dsn& dsn) {
    return dsn.scheme + "://" + dsn.public_key + "@" + dsn.host + ":" + std::to_string(dsn.port) +
           dsn.path + "/" + dsn.project_id;
}

void check_envelope(const Dsn& dsn) {
    const std::string address = dsn.envelope_url();
    const auto url = boost::urls::parse_absolute_uri(address);
    check(url.has_value(), "the envelope address is an address");
    check(url->scheme() == dsn.scheme && url->encoded_host() == dsn.host &&
              url->port_number() == dsn.port,
          "events go to the address's own host and port");
    check(url->encoded_path() == dsn.path + "/api/" + dsn.project_id + "/envelope/",
          "events go to the project's envelope path");
    check(!url->has_query() && !url->has_fragment() && !url->has_userinfo(),
          "the envelope address carries no query, fragment or key");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = zuvo::fuzz::text_of(data, size);
    const auto dsn = parse_dsn(text);
    if (!dsn) {
        check(std::ranges::find(refusals, dsn.error()) != refusals.end(),
              "a refused address says why in the reader's own words");
        return 0;
    }
    check((dsn->scheme == "http" || dsn->scheme == "https") && !dsn->public_key.empty() &&
              !dsn->host.empty() && dsn->port != 0 && !dsn->project_id.empty() &&
              dsn->project_id.find('/') == std::string::npos,
          "an address read has every part");
    check(zuvo::http::detail::is_field_value(dsn->public_key),
          "the key can travel in the auth header");
    const auto again = parse_dsn(written(*dsn));
    check(again && *again == *dsn, "an address writes back and reads equal");
    check_envelope(*dsn);
    return 0;
}
