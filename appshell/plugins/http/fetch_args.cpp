/*
 * Reads the fetch command's arguments key by key and returns the first reader error unchanged. It
 * then fills a request, with defaults for the keys that are missing or null.
 */
#include "appshell/plugins/http/fetch_args.hpp"

#include <algorithm>
#include <vector>

namespace appshell {
namespace {

namespace json = zuvo::json;

// One header as the pair [name, value].
struct HeaderPair {
    std::string name;
    std::string value;
};

// Describes HeaderPair to the JSON reader, under the field names "name" and "value".
auto json_record(json::record_tag<HeaderPair>) {
    return json::record<HeaderPair>("HeaderPair", json::field("name", &HeaderPair::name),
                                    json::field("value", &HeaderPair::value));
}

} // namespace

std::expected<FetchArgs, std::string> read_fetch_args(const CommandArguments& args) {
    auto url = args.text("url");
    if (!url) {
        return std::unexpected(std::move(url.error()));
    }
    auto method = args.optional_text("method");
    if (!method) {
        return std::unexpected(std::move(method.error()));
    }
    auto headers =
        args.read_optional("headers", json::sequence_of(json::RecordReader<HeaderPair>{}));
    if (!headers) {
        return std::unexpected(std::move(headers.error()));
    }
    auto body = args.optional_text("body");
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    auto timeout_ms = args.read_optional("timeoutMs", json::UnsignedReader<std::uint64_t>{});
    if (!timeout_ms) {
        return std::unexpected(std::move(timeout_ms.error()));
    }
    FetchArgs fetch;
    fetch.request.url = std::move(*url);
    // The method is kept as the page wrote it, with its case unchanged.
    fetch.request.method = method->value_or("GET");
    // Headers keep their order, and duplicates are kept.
    for (auto& header : headers->value_or(std::vector<HeaderPair>{})) {
        fetch.request.headers.push_back({std::move(header.name), std::move(header.value)});
    }
    fetch.request.body = std::move(*body);
    // The outer optional is the read result; this tests the inner one, whether a time-out was
    // given.
    if (*timeout_ms) {
        fetch.timeout = std::chrono::milliseconds(
            std::min<std::uint64_t>(**timeout_ms, std::chrono::milliseconds::max().count()));
    }
    return fetch;
}

} // namespace appshell
