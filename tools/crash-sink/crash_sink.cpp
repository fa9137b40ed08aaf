/*
 * Serves a loopback HTTP endpoint that either answers each POST with the envelope's event
 * identifier or holds it unanswered, and turns the stored requests into parsed envelopes.
 * parse_envelope consumes the body line by line through header_line, taking a counted payload when
 * the item header has "length" and a single line otherwise. CrashSink wraps one test_http::Server:
 * the constructor picks the handler by mode, and received() reparses every stored body on each
 * call, so a body that fails to parse keeps its reason in Received::envelope.
 */
#include "tools/crash-sink/crash_sink.hpp"

#include "common/json/reader.hpp"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

namespace zuvo::crash_sink {
namespace {

namespace asio = test_http::asio;

// Header names compare without regard to ASCII case, so "content-type" matches "Content-Type";
// sizes are compared first because std::equal reads `b` only as far as `a` goes.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Takes one line off the front of `rest` even when that line fails to parse; with no line feed
// left, the whole remainder is the line and `rest` ends empty.
std::expected<json::Value, std::string> header_line(std::string_view& rest) {
    const auto end = rest.find('\n');
    auto parsed = json::parse_value(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!parsed || !parsed->if_object()) {
        return std::unexpected(std::string("header is not a JSON object"));
    }
    return std::move(*parsed);
}

// Stall mode: keeps the exchange open for ten minutes without ever sending a response.
asio::awaitable<void> hold_forever(test_http::Exchange& exchange) {
    co_await exchange.sleep(std::chrono::minutes(10));
}

// The id stays empty when the body is not an envelope or its header lacks a string "event_id"; the
// answer is 200 either way, e.g. {"id":""}.
asio::awaitable<void> answer_event(test_http::Exchange& exchange) {
    std::string id;
    if (auto envelope = parse_envelope(exchange.request().body)) {
        if (const auto* event_id = envelope->header.find("event_id")) {
            if (const auto* text = event_id->if_string()) {
                id = *text;
            }
        }
    }
    // A page's client reads the answer only when its origin may.
    test_http::Response response{
        .status = 200,
        .headers = {{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", "*"}},
        .body = fmt::format(R"({{"id":"{}"}})", id),
    };
    co_await exchange.respond(std::move(response));
}

} // namespace

// The first header whose name matches wins; nullopt when none does.
std::optional<std::string_view> Received::header(std::string_view name) const {
    for (const auto& field : headers) {
        if (same_name(field.name, name)) {
            return field.value;
        }
    }
    return std::nullopt;
}

std::expected<Envelope, std::string> parse_envelope(std::string_view body) {
    Envelope envelope;
    auto header = header_line(body);
    if (!header) {
        return std::unexpected("envelope " + header.error());
    }
    envelope.header = std::move(*header);
    // Each pass takes one item header line, then its payload. Trace "{}\n{\"length\":3}\na\nb\n":
    // after the envelope header, the item header gives 3, the payload is "a\nb", the closing line
    // feed is dropped and the body is empty.
    while (!body.empty()) {
        auto item_header = header_line(body);
        if (!item_header) {
            return std::unexpected("item " + item_header.error());
        }
        Item item{std::move(*item_header), {}};
        if (const auto* length = item.header.find("length")) {
            const auto* bytes = length->if_unsigned();
            if (bytes == nullptr || *bytes > body.size()) {
                return std::unexpected(std::string("item length does not fit the body"));
            }
            item.payload = body.substr(0, *bytes);
            body.remove_prefix(*bytes);
            // A counted payload at the very end may omit its line feed; anything else after it
            // must be exactly one.
            if (!body.empty()) {
                if (body.front() != '\n') {
                    return std::unexpected(std::string("item payload not ended by a line feed"));
                }
                body.remove_prefix(1);
            }
        } else {
            const auto end = body.find('\n');
            item.payload = body.substr(0, end);
            body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        }
        envelope.items.push_back(std::move(item));
    }
    return envelope;
}

CrashSink::CrashSink(Mode mode, std::uint16_t port)
    : server_(test_http::Server::Options{.port = port}) {
    // A single handler for every POST target the pattern "*" matches, chosen once here from
    // `mode`.
    server_.route("POST", "*",
                  mode == Mode::answer ? test_http::Handler(answer_event)
                                       : test_http::Handler(hold_forever));
}

std::string CrashSink::dsn(std::string_view public_key, std::string_view project_id) const {
    return fmt::format("http://{}@127.0.0.1:{}/{}", public_key, server_.port(), project_id);
}

std::string CrashSink::origin() const {
    return fmt::format("http://127.0.0.1:{}", server_.port());
}

std::vector<Received> CrashSink::received() const {
    std::vector<Received> received;
    for (const auto& request : server_.requests()) {
        received.push_back(
            {request.method, request.target, request.headers, parse_envelope(request.body)});
    }
    return received;
}

bool CrashSink::wait_for(std::size_t count, std::chrono::milliseconds timeout) const {
    return server_.wait_for_requests(count, timeout);
}

} // namespace zuvo::crash_sink
