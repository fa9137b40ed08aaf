// Asking the update endpoints whether a newer release of the program exists.
#pragma once

#include "appshell/plugins/updater/release.hpp"
#include "common/http/client.hpp"

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <vector>

namespace appshell::updater {

struct CheckRequest {
    std::vector<std::string> endpoints; // templates, tried in order
    std::string target;                 // "windows"
    std::string arch;                   // "x86_64"
    std::string current_version;        // "0.9.0"
    zuvo::SemVer current;
};

// The first endpoint that answers decides: 204, or a release whose version does not
// rank above the current one, is no update. An endpoint that fails or answers
// something unusable hands over to the next; when all fail, the last one's failure
// is the answer.
boost::asio::awaitable<std::expected<std::optional<Release>, std::string>>
check_for_update(zuvo::http::Client client, CheckRequest request);

} // namespace appshell::updater
