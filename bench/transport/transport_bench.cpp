// Round trips of transport_request against the fake daemon, next to a raw
// Unix-socket ping-pong of the same byte counts with a peer process that sends
// ready-made bytes: the ratio is what framing, encoding, decoding and the
// coroutine machinery cost on top of the socket itself (the fake daemon's own
// work included; the last column is the client's decoding alone). The two
// alternate in blocks; each figure is the median of the block medians, with
// the range of the block medians beside it.

#include "bench/support/daemon_link.hpp"
#include "bench/support/figures.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "zuvo-transport/src/client/frame.hpp"
#include "zuvo-transport/src/client/transport_client.hpp"

#include <chrono>
#include <cstdio>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace zuvo::transport;
using zuvo::bench::Clock;
using zuvo::bench::fail;
using zuvo::bench::Micros;
using zuvo::bench::Spread;

constexpr int pairs = 7;

struct Case {
    const char* name;
    DaemonCommand command;
    int rounds; // per block
};

// Microseconds to decode one frame from a buffer: the client's own share (the
// decoded answer is dropped outside the measured time, as in a round trip).
// The buffer is kept across frames, as the client keeps its own.
double time_decode(const Bytes& frame, int rounds) {
    std::vector<double> samples;
    FrameBuffer buffer;
    for (int i = 0; i < rounds; ++i) {
        buffer.append(frame);
        const auto started = Clock::now();
        auto decoded = decode_frame(buffer);
        samples.push_back(Micros(Clock::now() - started).count());
        if (!decoded || !*decoded) {
            fail("decode failed");
        }
    }
    return zuvo::bench::median(std::move(samples));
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

// A peer process answering every `request` bytes with `answer` ready-made bytes.
class RawPeer {
  public:
    RawPeer(std::size_t request, std::size_t answer) : out_(request, 0xA5), in_(answer) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
            fail("socketpair");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pair[0]);
            std::vector<std::uint8_t> in(request), out(answer, 0x5A);
            while (transfer(pair[1], in.data(), in.size(), false) &&
                   transfer(pair[1], out.data(), out.size(), true)) {
            }
            ::_exit(0);
        }
        ::close(pair[1]);
        fd_ = pair[0];
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    ~RawPeer() {
        ::close(fd_);
        ::waitpid(pid_, nullptr, 0);
    }

    std::vector<double> block(int rounds) {
        std::vector<double> samples;
        samples.reserve(static_cast<std::size_t>(rounds));
        for (int i = 0; i < rounds; ++i) {
            const auto started = Clock::now();
            if (!transfer(fd_, out_.data(), out_.size(), true) ||
                !transfer(fd_, in_.data(), in_.size(), false)) {
                fail("raw ping-pong failed");
            }
            samples.push_back(Micros(Clock::now() - started).count());
        }
        return samples;
    }

  private:
    std::vector<std::uint8_t> out_, in_;
    int fd_ = -1;
    pid_t pid_ = -1;
};

} // namespace

int main() {
    auto daemon = zuvo::fake_daemon::FakeDaemonProcess::start({"--log-entries", "10000"});
    if (!daemon) {
        fail(daemon.error());
    }
    const Case cases[] = {
        {"GetVersion", {DaemonCommand::GetVersion{}}, 5'000},
        {"GetStatus", {DaemonCommand::GetStatus{}}, 5'000},
        {"GetLogs 1000", {DaemonCommand::GetLogs{1000}}, 500},
        {"GetLogs 10000", {DaemonCommand::GetLogs{10'000}}, 60},
    };
    std::printf("Round trip in us, median of %d alternating block medians [range]\n", pairs);
    std::printf("%-14s %7s %7s %24s %24s %20s %9s\n", "request", "out B", "back B", "transport",
                "raw socket", "ratio", "decode");
    zuvo::bench::DaemonLink link(*daemon);
    for (const auto& c : cases) {
        const auto request = zuvo::bench::frame_of({Message::Request{c.command}}).size();
        Bytes answer;
        (void)link.block(c.command, c.rounds / 5, &answer); // warm up, and the answer's size
        RawPeer peer(request, answer.size());
        (void)peer.block(c.rounds / 5);
        Spread transport, raw, ratio;
        for (int p = 0; p < pairs; ++p) {
            const double t = zuvo::bench::median(link.block(c.command, c.rounds, nullptr));
            const double r = zuvo::bench::median(peer.block(c.rounds));
            transport.add(t);
            raw.add(r);
            ratio.add(t / r);
        }
        std::printf("%-14s %7zu %7zu %24s %24s %20s %9.2f\n", c.name, request, answer.size(),
                    transport.text().c_str(), raw.text().c_str(), ratio.text().c_str(),
                    time_decode(answer, c.rounds));
    }
    return 0;
}
