// A stand-in for the VPN daemon: listens on the daemon's socket, speaks the
// real framed protocol, keeps a small in-memory tunnel, and misbehaves on
// request. See --help.

#include "tools/control-socket/line_server.hpp"
#include "tools/fake-daemon/control_commands.hpp"
#include "tools/fake-daemon/daemon_server.hpp"
#include "zuvo-transport/src/platform/pipe_directory.hpp"
#include "zuvo-transport/src/platform/pipe_name.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <csignal>
#include <fmt/format.h>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

namespace asio = boost::asio;
using namespace zuvo;

// The head and tail are printed back to back around fault_mode_help, with nothing between them.
constexpr std::string_view usage_head =
    "Usage: fake-daemon [options]\n"
    "\n"
    "Listens on the daemon socket and answers framed requests like the VPN daemon,\n"
    "from an in-memory tunnel model. Once listening it prints one line to standard\n"
    "output: \"ready SOCKET CONTROL\".\n"
    "\n"
    "Options:\n"
    "  --dir DIR          folder holding the socket (default: the build's pipe folder)\n"
    "  --name NAME        pipe name, bare or with the pipe prefix\n"
    "                     (default: zuvo-daemon_daemon_sock)\n"
    "  --control PATH     control socket (default: SOCKET.control)\n"
    "  --mode \"MODE [ARG]\" fault mode at start (default: normal)\n"
    "  --version TEXT     version the daemon reports (default: 0.9.0)\n"
    "  --log-entries N    log lines present at start (default: 0)\n"
    "  --keypair          start with a key pair, as an installed daemon has one\n"
    "                     (default: none until GenerateKeypair)\n"
    "  --help             this text\n"
    "\n"
    "Fault modes (kept until changed):\n";

constexpr std::string_view usage_tail =
    "\n"
    "Control socket, one command per line, one answer line each (\"ok\", \"ok VALUE\"\n"
    "or \"error: TEXT\"):\n"
    "  mode MODE [ARG]    switch the fault mode\n"
    "  restart [MS]       drop every connection and the socket, wait MS milliseconds\n"
    "                     (default 0), listen again; answers once listening again;\n"
    "                     the tunnel goes down, and so do connects and disconnects\n"
    "                     not acted on yet; settings stay\n"
    "  act-after MS|never answer each later connect and disconnect at once, but take\n"
    "                     the tunnel up or down only MS milliseconds later (0, the\n"
    "                     default: at once), each in turn as received, or never\n"
    "  version TEXT       report TEXT as the daemon's version from now on\n"
    "  requests           number of requests received so far\n"
    "  log [N]            the requests received after the Nth (default 0: all), in\n"
    "                     order of arrival, as one JSON array on the answer line:\n"
    "                     ok [{\"seq\":1,\"at_us\":1765000000123456,\"connection\":1,\n"
    "                     \"kind\":\"GetLogs\",\"keys\":[\"count\"]},...]\n"
    "                     seq: number of the request, from 1 (the count that\n"
    "                       \"requests\" gives is the last one's); at_us: arrival,\n"
    "                       microseconds since 1970-01-01 00:00 UTC; connection:\n"
    "                       the client connection it came on, from 1 in order of\n"
    "                       acceptance (a new number after every reconnect); kind:\n"
    "                       the request's name as \"last\" shows it; keys: its\n"
    "                       arguments' keys, fields of a record as \"config.mtu\"\n"
    "                       (\"config.keepalive\" only when given), no values.\n"
    "                     The last 1000000 requests are kept.\n"
    "  last               the last request received, as text (keys by length only)\n"
    "  connections        number of open client connections\n"
    "  state              tunnel model: tunnel, config, crash_reporting,\n"
    "                     allow_local_network, dns_filters\n"
    "  config             the configuration set last (the public key in full, the\n"
    "                     private and preshared keys by length), or \"none\"\n"
    "  quit               remove the sockets and exit\n"
    "\n"
    "Signals: SIGHUP restarts (no pause); SIGTERM and SIGINT remove the sockets and exit.\n";

// Each field keeps its default until the matching option sets it; directory keeps its
// default-constructed value unless --dir is given.
struct Options {
    transport::PipeDirectory directory;
    std::string name = "zuvo-daemon_daemon_sock";
    std::optional<std::filesystem::path> control;
    fake_daemon::FaultMode mode;
    fake_daemon::TunnelModel::Settings model;
};

// Gives the options, nullopt for --help, or an error text. --help wins wherever it appears, and
// options after it are not checked. Every option except --help and --keypair takes the next
// argument as its value, so "--dir --help" uses "--help" as the folder. A repeated option
// overwrites the earlier one.
std::expected<std::optional<Options>, std::string> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help") {
            return std::nullopt;
        }
        if (option == "--keypair") {
            options.model.keypair = true;
            continue;
        }
        // This is checked before the value is read. So a last "--mode" errors instead of reading
        // past argv, and an unknown last option reports "needs a value" rather than "unknown
        // option".
        if (i + 1 >= argc) {
            return std::unexpected(fmt::format("{} needs a value", option));
        }
        const std::string_view value = argv[++i];
        if (option == "--dir") {
            options.directory = transport::PipeDirectory(std::filesystem::path(value));
        } else if (option == "--name") {
            options.name = value;
        } else if (option == "--control") {
            options.control = std::filesystem::path(value);
        } else if (option == "--mode") {
            // The value is parsed whole, so a mode with an argument must be passed as one
            // argument, e.g. "refuse busy". A bad mode ends parsing with FaultMode's own message.
            auto mode = fake_daemon::FaultMode::parse(value);
            if (!mode) {
                return std::unexpected(mode.error());
            }
            options.mode = std::move(*mode);
        } else if (option == "--version") {
            options.model.version = value;
        } else if (option == "--log-entries") {
            // The value must be a whole number with nothing after it: "5k" and "-1" are refused.
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(),
                                                options.model.initial_log_entries);
            if (error != std::errc{} || end != value.data() + value.size()) {
                return std::unexpected("--log-entries needs a number");
            }
        } else {
            return std::unexpected(fmt::format("unknown option {}", option));
        }
    }
    return options;
}

// Derives both socket paths and builds the daemon and control servers on one io_context. It starts
// both listening, prints the ready line, and runs until a signal or the control server's stop
// callback stops the context. It returns 2 for a bad name or folder, 1 when listening fails, and 0
// after a stop.
int run(Options options) {
    auto pipe_name = transport::pipe_name_for(options.name);
    if (!pipe_name) {
        std::cerr << "fake-daemon: " << pipe_name.error().display() << "\n";
        return 2;
    }
    auto socket_path = options.directory.socket_path(*pipe_name);
    if (!socket_path) {
        std::cerr << "fake-daemon: " << socket_path.error().display() << "\n";
        return 2;
    }
    // The default control path is the socket path with ".control" appended, e.g. DIR/NAME gives
    // DIR/NAME.control.
    const auto control_path = options.control.value_or(socket_path->native() + ".control");

    asio::io_context io;
    fake_daemon::DaemonServer daemon(io, *socket_path,
                                     fake_daemon::TunnelModel(std::move(options.model)),
                                     std::move(options.mode));
    // Control lines act on the same daemon object. Both servers run on the one io_context driven
    // by a single io.run(), so a command runs between daemon events, never alongside them.
    control_socket::LineServer control(
        io, control_path,
        [&daemon](std::string line) -> asio::awaitable<control_socket::Answer> {
            return fake_daemon::execute_control(daemon, std::move(line));
        },
        [&io] { io.stop(); });
    // The initializer list calls both listens before either result is checked. On any failure both
    // servers are stopped before returning 1.
    for (auto started : {daemon.listen(), control.listen()}) {
        if (!started) {
            std::cerr << "fake-daemon: " << started.error() << "\n";
            daemon.stop();
            control.stop();
            return 1;
        }
    }

    // Each async_wait delivers one signal. SIGHUP restarts the daemon and waits again; SIGTERM or
    // SIGINT stops both servers and the loop without waiting again.
    asio::signal_set signals(io, SIGTERM, SIGINT, SIGHUP);
    // The handler is held in a std::function so it can pass itself to async_wait again. It
    // captures by reference, so signals and on_signal must outlive io.run(), which they do as
    // locals here.
    std::function<void(const boost::system::error_code&, int)> on_signal =
        [&](const boost::system::error_code& error, int signal) {
            // An error means the wait was cancelled, e.g. when the signal set is destroyed, so
            // nothing else is done.
            if (error) {
                return;
            }
            if (signal == SIGHUP) {
                // The restart coroutine is detached: the handler returns at once and the restart
                // finishes later on io.
                asio::co_spawn(io, daemon.restart(std::chrono::milliseconds(0)), asio::detached);
                signals.async_wait(on_signal);
                return;
            }
            daemon.stop();
            control.stop();
            io.stop();
        };
    signals.async_wait(on_signal);

    // This line is written only after both sockets listen, and endl flushes it, so a parent that
    // waits for it can connect at once.
    std::cout << "ready " << socket_path->native() << " " << control_path.native() << std::endl;
    io.run();
    return 0;
}

} // namespace

// Exits with 2 and a hint on a bad command line, with 0 after printing help, and otherwise with
// run's code.
int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << "fake-daemon: " << options.error() << "\n"
                  << "Try --help.\n";
        return 2;
    }
    // An expected that holds a nullopt is the --help case.
    if (!*options) {
        std::cout << usage_head << fake_daemon::fault_mode_help << usage_tail;
        return 0;
    }
    return run(std::move(**options));
}
