#include "appshell/plugins/http/fetch_args.hpp"

#include "common/json/reader.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <vector>

namespace appshell {
namespace {

namespace json = zuvo::json;

// One header as the pair [name, value].
struct HeaderPair {
    std::string name;
    std::string value;
};

auto json_record(json::record_tag<HeaderPair>) {
    return json::record<HeaderPair>("HeaderPair", json::field("name", &HeaderPair::name),
                                    json::field("value", &HeaderPair::value));
}

struct FetchFields {
    std::string url;
    std::string method;
    std::vector<HeaderPair> headers;
    std::optional<std::string> body;
    std::optional<std::uint64_t> timeout_ms;
    std::optional<std::uint64_t> rid;
};

auto json_record(json::record_tag<FetchFields>) {
    return json::record<FetchFields>(
        "FetchArgs", json::field("url", &FetchFields::url),
        json::field("method", &FetchFields::method).with_default("GET"),
        json::field("headers", &FetchFields::headers).with_default(),
        json::field("body", &FetchFields::body).with_default(std::nullopt),
        json::field("timeoutMs", &FetchFields::timeout_ms).with_default(std::nullopt),
        json::field("rid", &FetchFields::rid).with_default(std::nullopt));
}

std::string invalid(const json::Error& error) {
    return fmt::format("invalid arguments: {}", error.text());
}

} // namespace

// Beside the type, where the reader looks for it.
auto json_record(zuvo::json::record_tag<RequestIdArgs>) {
    return zuvo::json::record<RequestIdArgs>("RequestIdArgs",
                                             zuvo::json::field("rid", &RequestIdArgs::rid));
}

std::expected<FetchArgs, std::string> read_fetch_args(std::string_view json) {
    auto fields = json::read<FetchFields>(json);
    if (!fields) {
        return std::unexpected(invalid(fields.error()));
    }
    FetchArgs args;
    args.request.url = std::move(fields->url);
    args.request.method = std::move(fields->method);
    for (auto& header : fields->headers) {
        args.request.headers.push_back({std::move(header.name), std::move(header.value)});
    }
    args.request.body = std::move(fields->body);
    if (fields->timeout_ms) {
        args.timeout = std::chrono::milliseconds(
            std::min<std::uint64_t>(*fields->timeout_ms, std::chrono::milliseconds::max().count()));
    }
    args.rid = fields->rid;
    return args;
}

std::expected<RequestIdArgs, std::string> read_request_id_args(std::string_view json) {
    auto args = json::read<RequestIdArgs>(json);
    if (!args) {
        return std::unexpected(invalid(args.error()));
    }
    return *args;
}

} // namespace appshell
