/*
 * Asks each configured update endpoint in turn for a release description and returns the first
 * usable answer, which is either a newer release or none. check_for_update fills each endpoint
 * template and hands it to ask_endpoint. ask_endpoint turns transport errors, non-2xx statuses,
 * unreadable bodies and parse failures into error text, so the loop moves on to the next endpoint.
 * A 204, or a release that does not rank above the current version, ends the search with no
 * update.
 */
#include "appshell/plugins/updater/update_check.hpp"

#include "common/http/status.hpp"

#include <fmt/format.h>

namespace appshell::updater {

namespace {

// A release description is a few hundred bytes; anything near this is not one.
constexpr std::size_t max_answer_size = 1024 * 1024;

boost::asio::awaitable<std::expected<std::optional<Release>, std::string>>
ask_endpoint(const zuvo::http::Client& client, std::string url, const CheckRequest& request) {
    zuvo::http::Request get{.method = "GET", .url = url};
    get.headers.push_back({"Accept", "application/json"});
    auto response = co_await client.send(std::move(get));
    if (!response) {
        co_return std::unexpected(
            fmt::format("Update check failed: {}", response.error().display()));
    }
    const unsigned status = response->status();
    // 204 (No Content) is a decision rather than a failure, so later endpoints are not asked.
    if (status == 204) {
        co_return std::nullopt;
    }
    if (status < 200 || status > 299) {
        co_return std::unexpected(fmt::format("Update check failed: {} answered {}", url,
                                              zuvo::http::status_display(status)));
    }
    auto body = co_await response->read_all(max_answer_size);
    if (!body) {
        co_return std::unexpected(fmt::format("Update check failed: {}", body.error().display()));
    }
    // The release entry is looked up under a key built from target and arch: target "windows" with
    // arch "x86_64" gives "windows-x86_64".
    auto release = read_release(*body, request.target + "-" + request.arch);
    if (!release) {
        co_return std::unexpected(std::move(release.error()));
    }
    // Equal versions also give none: with current 1.2.0 and offered 1.2.0 the comparison returns
    // 0, so no update is reported.
    if (zuvo::compare_precedence(release->semver, request.current) <= 0) {
        co_return std::nullopt;
    }
    co_return std::move(*release);
}

} // namespace

boost::asio::awaitable<std::expected<std::optional<Release>, std::string>>
check_for_update(zuvo::http::Client client, CheckRequest request) {
    // This text is returned only when the endpoint list is empty; otherwise each failed endpoint
    // overwrites it, so the last failure is what the caller sees.
    std::string failure = "Update check failed: no update endpoint is configured";
    for (const auto& endpoint : request.endpoints) {
        auto url = fill_endpoint(endpoint, request.target, request.arch, request.current_version);
        auto answer = co_await ask_endpoint(client, std::move(url), request);
        if (answer) {
            co_return answer;
        }
        failure = std::move(answer.error());
    }
    co_return std::unexpected(std::move(failure));
}

} // namespace appshell::updater
