// The fake update servers as a program: the bundle update server and the program
// update server on loopback, driven through a control socket. See --help.
#include "tools/control-socket/line_server.hpp"
#include "tools/fake-update-server/control_commands.hpp"
#include "tools/fake-update-server/offers.hpp"

#include <boost/asio/signal_set.hpp>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace fake_update = zuvo::fake_update;

// main prints this text, then the control commands' help, then usage_tail, so the command list
// fills the end of this text.
constexpr std::string_view usage_head = R"(Usage: fake-update-server [options]

A loopback stand-in for both update servers of the product: the bundle update
server and the program update server, signing with the test build's keys. Once
listening it prints one line, "ready BUNDLE_URL RELEASE_URL CONTROL", and then
one line per request, "METHOD PATH STATUS", as its answer goes out (read the
output as it comes: a full pipe holds the server up).

Options:
  --port N              the bundle update server's port (default: a free one);
                        the test build's program asks 47805
  --release-port N      a second listener for the program update server; the
                        test build's program asks 47806. Without it the first
                        listener serves both; either listener answers every
                        address below
  --control PATH        the control socket
                        (default: $TMPDIR/fake-update-server-PORT.control)
  --dir DIR             offer the files below DIR as a signed bundle at start
  --version TEXT        that bundle's version (default 1.0.0)
  --bundle-hash HEX     its hash (default: the first 16 hexadecimal digits of a
                        digest over its paths and files)
  --assets-url PATH     where its files lie below /updates/ (default bundles/HASH)
  --notes TEXT          its release notes
  --no-update           answer the bundle check with 204 (the files are served)
  --stall               send half of every bundle file, then hold the connection
  --release VERSION     offer a program release at start
  --release-file PATH   the release file's bytes (default: a short text)
  --release-notes TEXT  the release's notes
  --help                this text

Addresses (queries are not looked at):
  GET /updates/APP_ID/shell-ota/check       the bundle check: 204, or 200 and
                                            {"manifest":TEXT,"signature":BASE64}
  GET /updates/ASSETS_URL/DIGEST[.EXT]      a file of an offered bundle
  GET /updates/APP_ID/shell/TARGET-ARCH     the self-update check: 204, or 200 and
                                            {"version","notes","pub_date","url",
                                            "signature"}
  GET /releases/VERSION/zuvo-client         the release file
Anything else answers 404. APP_ID is the test build's application identifier.

Keys: manifests are signed with the bundle test key (Ed25519), releases with the
program update test key (minisign, prehashed); both pairs live in
cmake/BuildSettings.cmake, and the test build verifies with their public halves.
Installing a release replaces the program file that the self-update plugin runs
from, unless a build made that file (the plugin refuses then) or the release is no
program of this machine (the default file is none): a test that installs runs a copy
of the program and publishes a program file.

Control socket: one command per line; one answer line each, "ok", "ok VALUE" or
"error: TEXT" ("log" answers "ok N" and then N lines):
)";

constexpr std::string_view usage_tail =
    "\nSignals: SIGTERM and SIGINT remove the control socket and exit.\n"
    "Exit status: 0 after quit or a signal, 1 when it cannot listen, 2 on a usage error.\n";

// The parsed command line. `bundle` is moved into bundle_from_folder at start, and the release
// fields are accepted only together with `release`.
struct Options {
    fake_update::ServerOptions server;
    std::optional<std::filesystem::path> control;
    std::optional<std::filesystem::path> dir;
    fake_update::FolderBundleOptions bundle;
    bool no_update = false;
    bool stall = false;
    std::optional<std::string> release;
    std::optional<std::filesystem::path> release_file;
    std::optional<std::string> release_notes;
};

// Rejects a partly numeric text such as "80x" (end stops short), a value above 65535 (out of range
// for uint16_t) and 0, which would mean "any free port" and is reached by leaving the option out.
std::expected<std::uint16_t, std::string> port_number(std::string_view option,
                                                      std::string_view text) {
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc{} || end != text.data() + text.size() || port == 0) {
        return std::unexpected(fmt::format("{} needs a port from 1 to 65535", option));
    }
    return port;
}

// Returns an empty optional for --help, which ends parsing wherever it appears. A later repeat of
// an option overrides the earlier one.
std::expected<std::optional<Options>, std::string> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help") {
            return std::nullopt;
        }
        if (option == "--no-update") {
            options.no_update = true;
            continue;
        }
        if (option == "--stall") {
            options.stall = true;
            continue;
        }
        // Every option except the two flags takes the next argument as its value. An unknown
        // option in last place therefore gets this message, and anywhere else it gets "unknown
        // option".
        if (i + 1 >= argc) {
            return std::unexpected(fmt::format("unknown option {}, or it needs a value", option));
        }
        const std::string_view value = argv[++i];
        if (option == "--port" || option == "--release-port") {
            const auto port = port_number(option, value);
            if (!port) {
                return std::unexpected(port.error());
            }
            if (option == "--port") {
                options.server.port = *port;
            } else {
                options.server.release_port = *port;
            }
        } else if (option == "--control") {
            options.control = value;
        } else if (option == "--dir") {
            options.dir = value;
        } else if (option == "--version") {
            options.bundle.version = value;
        } else if (option == "--bundle-hash") {
            options.bundle.bundle_hash = value;
        } else if (option == "--assets-url") {
            options.bundle.assets_url = value;
        } else if (option == "--notes") {
            options.bundle.release_notes = value;
        } else if (option == "--release") {
            options.release = value;
        } else if (option == "--release-file") {
            options.release_file = value;
        } else if (option == "--release-notes") {
            options.release_notes = value;
        } else {
            return std::unexpected(fmt::format("unknown option {}", option));
        }
    }
    // Checked after the loop, so the options may come in any order.
    if (!options.release && (options.release_file || options.release_notes)) {
        return std::unexpected("--release-file and --release-notes need --release");
    }
    return options;
}

// Standard output: the ready line first, then one line per request. Lines of requests
// answered before the ready line is out wait for it.
class Output {
  public:
    // Runs on the servers' threads through on_request. Lines are held until ready so that the
    // ready line is always the first line, as FakeUpdateServerProcess::start expects.
    void request(const fake_update::LoggedRequest& request) {
        std::lock_guard lock(mutex_);
        if (ready_) {
            print(request.text());
        } else {
            held_.push_back(request.text());
        }
    }
    // The held lines are printed under the same lock as the ready line, so no request line from
    // another thread can come before it or between them.
    void ready(const std::string& line) {
        std::lock_guard lock(mutex_);
        print(line);
        for (const auto& held : held_) {
            print(held);
        }
        held_.clear();
        ready_ = true;
    }

  private:
    // Flushed per line so that a reader on a pipe sees each line at once.
    static void print(const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    std::mutex mutex_;
    bool ready_ = false;
    std::vector<std::string> held_;
};

// What the options offer at start.
std::expected<void, std::string> offer_at_start(fake_update::FakeUpdateServer& server,
                                                Options& options) {
    // The order matters: publish first, then withdraw for --no-update (the check answers 204 while
    // files stay served), then the stall fault, which by manifest path needs a published bundle.
    if (options.dir) {
        auto bundle = fake_update::bundle_from_folder(*options.dir, std::move(options.bundle));
        if (!bundle) {
            return std::unexpected(bundle.error());
        }
        server.publish(*bundle);
    }
    if (options.no_update) {
        server.withdraw();
    }
    // Without --dir no bundle is published, set_file_fault gives false, and the result is dropped.
    if (options.stall) {
        (void)server.set_file_fault("*", {.kind = fake_update::FileFault::Kind::stall});
    }
    if (options.release) {
        auto release = fake_update::release_from_file(*options.release, options.release_file);
        if (!release) {
            return std::unexpected(release.error());
        }
        // The notes are set from the option, or cleared when it is absent.
        release->notes = options.release_notes;
        server.publish_release(std::move(*release));
    }
    return {};
}

// `output` is declared before the server, so it is destroyed after the server and on_request never
// reaches a destroyed Output. The server sits in an optional so a failure to listen in its
// constructor is caught and gives exit 1.
int run(Options options) {
    Output output;
    options.server.on_request = [&output](const fake_update::LoggedRequest& request) {
        output.request(request);
    };
    std::optional<fake_update::FakeUpdateServer> server;
    try {
        server.emplace(options.server);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fake-update-server: cannot listen: %s\n", error.what());
        return 1;
    }
    // A bad folder or release file counts as a usage error: exit 2.
    if (auto offered = offer_at_start(*server, options); !offered) {
        std::fprintf(stderr, "fake-update-server: %s\n", offered.error().c_str());
        return 2;
    }
    const auto port = server->base_url().substr(server->base_url().rfind(':') + 1);
    const auto control_path =
        options.control.value_or(std::filesystem::temp_directory_path() /
                                 fmt::format("fake-update-server-{}.control", port));

    // This context runs only the control socket and the signals, on this thread.
    asio::io_context io;
    zuvo::control_socket::LineServer control(
        io, control_path,
        [&server](std::string line) -> asio::awaitable<zuvo::control_socket::Answer> {
            co_return fake_update::execute_control(*server, line);
        },
        [&io] { io.stop(); });
    if (auto listening = control.listen(); !listening) {
        std::fprintf(stderr, "fake-update-server: %s\n", listening.error().c_str());
        return 1;
    }
    asio::signal_set signals(io, SIGTERM, SIGINT);
    // A cancelled wait arrives with an error and is ignored. A real signal removes the control
    // socket through stop before the context ends.
    signals.async_wait([&](const boost::system::error_code& error, int) {
        if (!error) {
            control.stop();
            io.stop();
        }
    });
    // Printed only once the control socket listens, so a reader of this line can connect at once.
    // start parses these four words.
    output.ready(fmt::format("ready {} {} {}", server->base_url(), server->release_base_url(),
                             control_path.native()));
    // Returns once the context stops. Locals are then destroyed in reverse order, with the server
    // before output.
    io.run();
    return 0;
}

} // namespace

// A parse error exits 2 with a hint on stderr. --help prints the three parts of the usage to
// stdout and exits 0.
int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "fake-update-server: %s\nTry --help.\n", options.error().c_str());
        return 2;
    }
    if (!*options) {
        std::fputs(std::string(usage_head).c_str(), stdout);
        std::fputs(std::string(fake_update::control_help).c_str(), stdout);
        std::fputs(std::string(usage_tail).c_str(), stdout);
        return 0;
    }
    return run(std::move(**options));
}
