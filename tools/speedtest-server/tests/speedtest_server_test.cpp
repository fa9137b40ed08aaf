// The provider paths and the trace, spoken to over a plain socket.
#include "tools/speedtest-server/speedtest_server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <gtest/gtest.h>

namespace zuvo::speedtest_server {
namespace {

namespace asio = boost::asio;

// One server answer: `head` is the status line and headers including the closing blank line,
// `body_size` counts every body byte received, and `body` keeps only a prefix, the bytes read
// along with the head plus up to 4096 more per read while it is under 4096 bytes.
struct Answer {
    std::string head{};
    std::uint64_t body_size = 0;
    std::string body{};
};

// Sends one request; reads the head, and the whole body unless `head_only`.
Answer ask(const SpeedtestServer& server, std::string_view method, std::string_view target,
           std::string_view body = "", bool head_only = false) {
    // Each call opens its own connection; `Connection: close` makes the server close it after the
    // answer, and that close is what ends the read loop below.
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), server.port()});
    // The trace test expects the `h=` line to echo this Host value, so the two must change
    // together.
    std::string request = std::string(method) + " " + std::string(target) +
                          " HTTP/1.1\r\nHost: speed.test\r\nConnection: close\r\n";
    // A Content-Length is always sent, so a GET carries "Content-Length: 0".
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    asio::write(socket, asio::buffer(request));
    std::string buffer;
    // `read_until` can read past the blank line, so after the erase `buffer` already holds the
    // first body bytes; `end` counts the delimiter, which therefore stays in `head`.
    const auto end = asio::read_until(socket, asio::dynamic_buffer(buffer), "\r\n\r\n");
    Answer answer{.head = buffer.substr(0, end)};
    buffer.erase(0, end);
    // Returning here drops the socket unread, which is how the multi-gigabyte provider bodies are
    // checked without moving them.
    if (head_only) {
        return answer;
    }
    boost::system::error_code ec;
    std::array<char, 64 * 1024> chunk;
    answer.body_size = buffer.size();
    answer.body = buffer;
    // Any error ends the loop, end of stream included, so a path whose server side never closes
    // would block here; this suits only the paths that finish and close.
    for (;;) {
        const auto got = socket.read_some(asio::buffer(chunk), ec);
        if (ec) {
            break;
        }
        answer.body_size += got;
        if (answer.body.size() < 4096) {
            answer.body.append(chunk.data(), std::min<std::size_t>(got, 4096));
        }
    }
    return answer;
}

// The trailing CRLF keeps, say, 1024 from matching a "Content-Length: 10240" header; the header
// name must appear in exactly this spelling.
bool has_length(const Answer& answer, std::uint64_t bytes) {
    return answer.head.find("Content-Length: " + std::to_string(bytes) + "\r\n") !=
           std::string::npos;
}

TEST(SpeedtestServer, ProviderDownloadsSendTheSizeTheirPathNames) {
    SpeedtestServer server;
    const auto small = ask(server, "GET", "/files/1Kb.dat");
    EXPECT_TRUE(small.head.starts_with("HTTP/1.1 200 OK\r\n")) << small.head;
    EXPECT_TRUE(has_length(small, 1024)) << small.head;
    EXPECT_EQ(small.body_size, 1024u);
    EXPECT_EQ(small.body, std::string(1024, '\0'));

    const auto chosen = ask(server, "GET", "/__down?bytes=1500");
    EXPECT_TRUE(has_length(chosen, 1500)) << chosen.head;
    EXPECT_EQ(chosen.body_size, 1500u);
    // `bytes=0` must still give an explicit zero length rather than no header.
    EXPECT_TRUE(has_length(ask(server, "GET", "/__down?bytes=0"), 0));

    // The large ones are only looked at, not read.
    for (const auto& [path, size] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"/__down?bytes=10000000000", 10'000'000'000},
             {"/files/10Gb.dat", 10ull << 30},
             {"/100MB-frankfurt.bin", 100ull << 20},
             {"/1GB-frankfurt.bin", 1ull << 30}}) {
        // Head only: the lengths here reach 10 GiB.
        const auto answer = ask(server, "GET", path, "", true);
        EXPECT_TRUE(answer.head.starts_with("HTTP/1.1 200 OK\r\n")) << path;
        EXPECT_TRUE(has_length(answer, size)) << path << "\n" << answer.head;
    }
}

TEST(SpeedtestServer, TheBodyLimitCutsEveryProviderDownload) {
    // With a 4096-byte cap every large provider path shrinks to 4096, while the 1 KiB file stays
    // at its own smaller size.
    SpeedtestServer server({.provider_body_limit = 4096});
    for (const auto* path : {"/__down?bytes=10000000000", "/files/10Gb.dat", "/100MB-frankfurt.bin",
                             "/1GB-frankfurt.bin"}) {
        const auto answer = ask(server, "GET", path);
        EXPECT_TRUE(has_length(answer, 4096)) << path << "\n" << answer.head;
        EXPECT_EQ(answer.body_size, 4096u) << path;
    }
    EXPECT_EQ(ask(server, "GET", "/files/1Kb.dat").body_size, 1024u);
}

TEST(SpeedtestServer, TheProviderRatePacesTheDownloads) {
    // 64 KiB at 128 KiB per second nominally takes half a second; the check only asks for 400 ms.
    SpeedtestServer server({.provider_body_limit = 64 * 1024, .provider_rate = 128 * 1024});
    const auto start = std::chrono::steady_clock::now();
    const auto answer = ask(server, "GET", "/files/10Gb.dat");
    EXPECT_EQ(answer.body_size, 64u * 1024);
    // All but the last of twenty pieces a second are due before it can arrive.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

TEST(SpeedtestServer, TheUploadPathTakesABodyAndTheTraceNamesTheClient) {
    SpeedtestServer server;
    // A fresh server has received no other body, so the counter equals this upload's 100 000 bytes
    // exactly.
    const auto upload = ask(server, "POST", "/__up", std::string(100'000, '\0'));
    EXPECT_TRUE(upload.head.starts_with("HTTP/1.1 200 OK\r\n")) << upload.head;
    EXPECT_EQ(server.http().body_bytes_received(), 100'000u);

    const auto trace = ask(server, "GET", "/cdn-cgi/trace");
    EXPECT_TRUE(trace.head.starts_with("HTTP/1.1 200 OK\r\n")) << trace.head;
    // The leading newline requires `ip=` to be a later line, not the first one; the client
    // connects from 127.0.0.1.
    EXPECT_NE(trace.body.find("\nip=127.0.0.1\n"), std::string::npos) << trace.body;
    EXPECT_TRUE(trace.body.starts_with("h=speed.test\n")) << trace.body;
}

TEST(SpeedtestServer, OtherPathsAnswerNotFound) {
    SpeedtestServer server;
    EXPECT_TRUE(ask(server, "GET", "/files/2Kb.dat").head.starts_with("HTTP/1.1 404"));
    // `/__up` answers only POST, so a GET falls through to not found.
    EXPECT_TRUE(ask(server, "GET", "/__up").head.starts_with("HTTP/1.1 404"));
}

} // namespace
} // namespace zuvo::speedtest_server
