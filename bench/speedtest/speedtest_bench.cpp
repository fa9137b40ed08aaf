// tcp_ping's connect measurement against a raw blocking connect (run-bench measures the
// engine itself through the program's command path).
//
//   speedtest_bench connect

#include "zuvo-speedtest/src/lib/tcp_connect.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using zuvo::speedtest::measure_tcp_connect;
namespace asio = boost::asio;
using std::chrono::steady_clock;

// Mean time of one connection to a loopback listener, both ways.
int connect_figures() {
    // The context is never run; the listener is used only through synchronous, non-blocking
    // accepts.
    asio::io_context io;
    // Port 0 lets the system choose a free port, which is read back on the next lines. `true` sets
    // address reuse.
    asio::ip::tcp::acceptor listener(io, {asio::ip::address_v4::loopback(), 0}, true);
    listener.listen(4096);
    const auto port = listener.local_endpoint().port();
    const int rounds = 2000;
    auto drain = [&] {
        // Accept what the rounds queued, so that the backlog never fills.
        listener.non_blocking(true);
        boost::system::error_code error;
        for (;;) {
            asio::ip::tcp::socket peer(io);
            listener.accept(peer, error);
            if (error) {
                break;
            }
        }
    };

    // Two threads run both the timing coroutine and the executor that is passed to
    // `measure_tcp_connect`.
    asio::thread_pool pool(2);
    auto measured = asio::co_spawn(
        pool,
        [&]() -> asio::awaitable<double> {
            const auto start = steady_clock::now();
            for (int i = 0; i < rounds; ++i) {
                auto elapsed = co_await measure_tcp_connect(
                    "127.0.0.1", port, std::chrono::seconds(5), pool.get_executor());
                // A failed connect is printed but still counted in the mean.
                if (!elapsed) {
                    std::fprintf(stderr, "%s\n", elapsed.error().c_str());
                }
                // This drains after rounds 100, 200 and so on up to 2000, twenty times in all,
                // inside the timed loop. The raw loop drains on the same schedule, so both figures
                // carry that cost.
                if (i % 100 == 99) {
                    drain();
                }
            }
            co_return std::chrono::duration<double, std::micro>(steady_clock::now() - start)
                    .count() /
                rounds;
        },
        asio::use_future);
    // Blocks until the coroutine has finished all rounds.
    const double ours = measured.get();
    // Clears connections left from the last block before the raw loop starts.
    drain();

    const asio::ip::tcp::endpoint target(asio::ip::address_v4::loopback(), port);
    const auto start = steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, target.data(), target.size()) != 0) {
            std::perror("connect");
        }
        ::close(fd);
        if (i % 100 == 99) {
            drain();
        }
    }
    const double raw =
        std::chrono::duration<double, std::micro>(steady_clock::now() - start).count() / rounds;
    // A ratio above 1 means `measure_tcp_connect` costs more per call than a raw connect; for
    // example, 60 us against 40 us prints 1.50.
    std::printf("measure_tcp_connect %.1f us per call, raw connect+close %.1f us, ratio %.2f\n",
                ours, raw, ours / raw);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Only the single argument "connect" runs the figures; anything else prints the usage and
    // returns 2.
    if (argc == 2 && std::string(argv[1]) == "connect") {
        return connect_figures();
    }
    std::fputs("usage: speedtest_bench connect\n", stderr);
    return 2;
}
