#pragma once

// A bare transport connection to the fake daemon for the benchmarks' baseline:
// transport_request on an io_context of its own, kept across blocks.

#include "bench/support/figures.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "zuvo-transport/src/client/frame.hpp"
#include "zuvo-transport/src/client/transport_client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <optional>
#include <vector>

namespace zuvo::bench {

// The frame of `message` as the daemon would send it (a fixed timestamp).
inline transport::Bytes frame_of(transport::Message message) {
    transport::Bytes frame;
    (void)transport::encode_frame(transport::Envelope{{}, std::move(message), 1'797'336'000'000},
                                  frame);
    return frame;
}

class DaemonLink {
  public:
    explicit DaemonLink(const fake_daemon::FakeDaemonProcess& daemon) {
        run([&]() -> boost::asio::awaitable<void> {
            auto client = co_await transport::transport_connect(
                std::string(daemon.pipe_name), transport::PipeDirectory(daemon.directory()));
            if (!client) {
                fail("connect: " + client.error().display());
            }
            client_.emplace(std::move(*client));
        });
    }

    // Microseconds per round trip of `command`, one sample each, for `rounds`
    // requests or until `until`, whichever ends first; the first answer's frame
    // goes to `answer_frame` when given.
    std::vector<double> block(const transport::DaemonCommand& command, int rounds,
                              transport::Bytes* answer_frame = nullptr,
                              Clock::time_point until = Clock::time_point::max()) {
        std::vector<double> samples;
        samples.reserve(static_cast<std::size_t>(std::min(rounds, 1'000'000)));
        run([&]() -> boost::asio::awaitable<void> {
            for (int i = 0; i < rounds && Clock::now() < until; ++i) {
                transport::Message request{transport::Message::Request{command}};
                const auto started = Clock::now();
                auto answer = co_await transport::transport_request(*client_, std::move(request));
                samples.push_back(Micros(Clock::now() - started).count());
                if (!answer) {
                    fail("request: " + answer.error().display());
                }
                if (i == 0 && answer_frame != nullptr) {
                    *answer_frame = frame_of({transport::Message::Response{std::move(*answer)}});
                }
            }
        });
        return samples;
    }

  private:
    template <class Body> void run(Body body) {
        boost::asio::co_spawn(io_, body(), boost::asio::detached);
        io_.restart();
        io_.run();
    }

    // Run by this thread alone, and told so.
    boost::asio::io_context io_{1};
    std::optional<transport::TransportClient> client_;
};

} // namespace zuvo::bench
