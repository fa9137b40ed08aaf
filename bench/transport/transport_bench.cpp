// Round trips of transport_request against the fake daemon, next to a raw
// Unix-socket ping-pong of the same byte counts between two processes: the
// ratio is what framing, encoding and the coroutine machinery cost on top of
// the socket itself (the fake daemon's own work included; the last column is
// the client's decoding alone).

#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "zuvo-transport/src/client/frame.hpp"
#include "zuvo-transport/src/client/transport_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace asio = boost::asio;
using namespace zuvo::transport;
using Clock = std::chrono::steady_clock;

struct Case {
    const char* name;
    DaemonCommand command;
    int rounds;
};

Bytes frame_of(Message message) {
    Bytes frame;
    (void)encode_frame(Envelope{{}, std::move(message), 1'797'336'000'000}, frame);
    return frame;
}

std::size_t frame_size(Message message) {
    return frame_of(std::move(message)).size();
}

// Microseconds to decode one frame from a buffer: the client's own share.
double time_decode(const Bytes& frame, int rounds) {
    const auto started = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        FrameBuffer buffer;
        buffer.append(frame);
        if (auto decoded = decode_frame(buffer); !decoded || !*decoded) {
            std::fprintf(stderr, "decode failed\n");
            std::exit(1);
        }
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - started).count() / rounds;
}

// Microseconds per transport_request round trip, and the answer's frame.
std::pair<double, Bytes> time_transport(const zuvo::fake_daemon::FakeDaemonProcess& daemon,
                                        const Case& c) {
    asio::io_context io;
    double micros = 0;
    Bytes answer_frame;
    auto body = [&]() -> asio::awaitable<void> {
        auto client = co_await transport_connect(std::string(daemon.pipe_name),
                                                 PipeDirectory(daemon.directory()));
        if (!client) {
            std::fprintf(stderr, "connect: %s\n", client.error().display().c_str());
            std::exit(1);
        }
        for (int i = 0; i < c.rounds / 10; ++i) { // warm up
            (void)co_await transport_request(*client, {Message::Request{c.command}});
        }
        const auto started = Clock::now();
        for (int i = 0; i < c.rounds; ++i) {
            auto answer = co_await transport_request(*client, {Message::Request{c.command}});
            if (!answer) {
                std::fprintf(stderr, "request: %s\n", answer.error().display().c_str());
                std::exit(1);
            }
            if (i == 0) {
                answer_frame = frame_of({Message::Response{*answer}});
            }
        }
        micros =
            std::chrono::duration<double, std::micro>(Clock::now() - started).count() / c.rounds;
    };
    asio::co_spawn(io, body(), asio::detached);
    io.run();
    return {micros, std::move(answer_frame)};
}

bool transfer(int fd, std::uint8_t* data, std::size_t size, bool sending) {
    for (std::size_t done = 0; done < size;) {
        const auto n = sending ? ::send(fd, data + done, size - done, MSG_NOSIGNAL)
                               : ::recv(fd, data + done, size - done, 0);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Microseconds per raw round trip: `request` bytes out, `answer` bytes back,
// the peer in another process.
double time_raw(std::size_t request, std::size_t answer, int rounds) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        std::perror("socketpair");
        std::exit(1);
    }
    const pid_t peer = ::fork();
    if (peer == 0) {
        ::close(pair[0]);
        std::vector<std::uint8_t> in(request), out(answer, 0x5A);
        while (transfer(pair[1], in.data(), in.size(), false) &&
               transfer(pair[1], out.data(), out.size(), true)) {
        }
        ::_exit(0);
    }
    ::close(pair[1]);
    std::vector<std::uint8_t> out(request, 0xA5), in(answer);
    const int warm_up = rounds / 10;
    Clock::time_point started;
    for (int i = 0; i < warm_up + rounds; ++i) {
        if (i == warm_up) {
            started = Clock::now();
        }
        if (!transfer(pair[0], out.data(), out.size(), true) ||
            !transfer(pair[0], in.data(), in.size(), false)) {
            std::fprintf(stderr, "raw ping-pong failed\n");
            std::exit(1);
        }
    }
    const double micros =
        std::chrono::duration<double, std::micro>(Clock::now() - started).count() / rounds;
    ::close(pair[0]);
    ::waitpid(peer, nullptr, 0);
    return micros;
}

} // namespace

int main() {
    auto daemon = zuvo::fake_daemon::FakeDaemonProcess::start({"--log-entries", "10000"});
    if (!daemon) {
        std::fprintf(stderr, "%s\n", daemon.error().c_str());
        return 1;
    }
    const Case cases[] = {
        {"GetVersion", {DaemonCommand::GetVersion{}}, 20'000},
        {"GetStatus", {DaemonCommand::GetStatus{}}, 20'000},
        {"GetLogs 1000", {DaemonCommand::GetLogs{1000}}, 2'000},
        {"GetLogs 10000", {DaemonCommand::GetLogs{10'000}}, 200},
    };
    std::printf("%-14s %8s %8s %13s %8s %7s %10s\n", "request", "out B", "back B", "transport us",
                "raw us", "ratio", "decode us");
    for (const auto& c : cases) {
        const auto request = frame_size({Message::Request{c.command}});
        const auto [transport, answer] = time_transport(*daemon, c);
        const double raw = time_raw(request, answer.size(), c.rounds);
        const double decode = time_decode(answer, c.rounds);
        std::printf("%-14s %8zu %8zu %13.2f %8.2f %7.2f %10.2f\n", c.name, request, answer.size(),
                    transport, raw, transport / raw, decode);
    }
    return 0;
}
