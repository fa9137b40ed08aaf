// A loopback speed-test server for tests and benchmarks, on the test HTTP server.
//
// Paths (numbers are decimal query parameters, all optional unless stated):
//   GET  /ping?delay_ms=N              200 with an empty body, the head after N ms
//   GET  /download?bytes=N&rate=R&delay_ms=D
//                                      200 and N zero bytes (Content-Length), or an endless
//                                      chunked body without `bytes`; at most R bytes per second
//   POST /upload?delay_ms=N            reads the body (counted, not kept), answers 200 "ok"
//   *    /status/CODE                  answers CODE with an empty body
//   *    /stall-head                   reads the request and never answers
//   GET  /stall-body?bytes=N           head (Content-Length 2N), N bytes, then silence
//   GET  /trickle?interval_ms=N        head, then one byte every N ms (default 100), endless
//   GET  /close-mid-body?bytes=N       head (Content-Length 2N), N bytes, then the connection
//                                      is closed
//   POST /upload-stall-answer          reads the body, sends a head (Content-Length 2), then
//                                      silence
// The paths of the client's built-in providers, so that every provider's address base can
// name this server (bodies are zero bytes with a Content-Length, at most the body limit,
// at the provider rate when one is set):
//   GET  /__down?bytes=N               N bytes (none without `bytes`)
//   POST /__up                         reads the body, answers 200 with an empty body
//   GET  /files/1Kb.dat                1 KiB
//   GET  /files/10Gb.dat               10 GiB
//   GET  /100MB-frankfurt.bin          100 MiB
//   GET  /1GB-frankfurt.bin            1 GiB
//   GET  /cdn-cgi/trace                the public-address trace: text lines "key=value",
//                                      among them "ip=" and the client's address
// Any other path answers 404.
#pragma once

#include "tools/http-server/server.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo::speedtest_server {

class SpeedtestServer {
  public:
    struct Options {
        // 127.0.0.1 or ::1.
        std::string address = "127.0.0.1";
        // 0 picks a free port.
        std::uint16_t port = 0;
        // The most bytes a provider path sends, so that a test need not move gigabytes;
        // none sends the size the path names.
        std::optional<std::uint64_t> provider_body_limit{};
        // Bytes per second of the provider downloads; none sends as fast as it can.
        std::optional<std::uint64_t> provider_rate{};
    };

    SpeedtestServer();
    explicit SpeedtestServer(Options options);

    // The server's address followed by `path_and_query`, e.g. url("/download?bytes=10").
    std::string url(std::string_view path_and_query) const { return http_.url(path_and_query); }
    std::uint16_t port() const { return http_.port(); }

    // The requests served so far and the byte counts.
    test_http::Server& http() { return http_; }

  private:
    test_http::Server http_;
};

} // namespace zuvo::speedtest_server
