// A loopback stand-in for the crash-reporting service: receives envelopes on
// 127.0.0.1 and keeps them, parsed, for tests to examine.
//
//     zuvo::crash_sink::CrashSink sink;
//     settings.dsn = sink.dsn();                   // "http://public@127.0.0.1:<port>/42"
//     ... the program reports a fatal error ...
//     auto got = sink.received();
//     got[0].envelope->items[0].header.find("type") ...
#pragma once

#include "common/json/value.hpp"
#include "tools/http-server/server.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::crash_sink {

struct Item {
    json::Value header;
    std::string payload;
};

struct Envelope {
    json::Value header;
    std::vector<Item> items;
};

// One request as it arrived, with its body read as an envelope.
struct Received {
    std::string method;
    // As sent: a path, or the absolute address when it came through a proxy.
    std::string target;
    test_http::Headers headers;
    std::expected<Envelope, std::string> envelope;

    std::optional<std::string_view> header(std::string_view name) const;
};

// The envelope form: a header line, then items, each a header line and a payload of
// the header's "length" bytes (or up to the next line feed without one), each ended by
// a line feed (the last one may be left out).
std::expected<Envelope, std::string> parse_envelope(std::string_view body);

class CrashSink {
  public:
    enum class Mode {
        answer, // 200 with the event's identifier
        stall,  // reads the request and never answers
    };

    // On a free port, or on `port` (a fixed one, such as the test build's page sink).
    explicit CrashSink(Mode mode = Mode::answer, std::uint16_t port = 0);

    // An address of this sink in the service's form.
    std::string dsn(std::string_view public_key = "public",
                    std::string_view project_id = "42") const;
    // "http://127.0.0.1:<port>", for use as a proxy.
    std::string origin() const;

    std::vector<Received> received() const;
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    test_http::Server server_;
};

} // namespace zuvo::crash_sink
