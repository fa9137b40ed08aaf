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
// Any other path answers 404.
#pragma once

#include "tools/http-server/server.hpp"

#include <string>
#include <string_view>

namespace zuvo::speedtest_server {

class SpeedtestServer {
  public:
    struct Options {
        // 127.0.0.1 or ::1.
        std::string address = "127.0.0.1";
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
