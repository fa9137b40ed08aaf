// The VPN commands through the dispatcher before the daemon client exists,
// and with a client whose daemon is not there: each answers its own text at
// once, and unreadable arguments are still reported first.

#include "appshell/testing/recording_app.hpp"
#include "shell/src/lib/tests/invoke_client.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace zuvo::shell::testing;
using namespace std::chrono_literals;

struct Case {
    const char* command;
    const char* args;
    Answer answer;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.command << " " << c.args;
}

const Answer bad_config = err("invalid args `config` for command `vpn_set_config`: command "
                              "vpn_set_config missing required key config");

// What every command answers when nothing can reach a daemon: `failure` where
// it would ask one.
std::vector<Case> every_command(const char* failure) {
    return {
        {"vpn_connect", "{}", err(failure)},
        {"vpn_disconnect", "{}", err(failure)},
        {"vpn_get_status", "{}", err(failure)},
        {"vpn_set_config",
         R"({"config":{"private_key":"a","public_key":"b","preshared_key":"c",)"
         R"("endpoint":"1.2.3.4:51820","addresses":[],"allowed_ips":[],"dns":[],"mtu":1280}})",
         err(failure)},
        {"vpn_set_config", "{}", bad_config},
        {"vpn_generate_keypair", "{}", err(failure)},
        {"vpn_get_public_key", "{}", err(failure)},
        {"vpn_get_dns_filters", "{}", err(failure)},
        {"vpn_set_dns_filters", R"({"filters":{}})", err(failure)},
        {"vpn_get_allow_local_network", "{}", err(failure)},
        {"vpn_set_allow_local_network", R"({"allow":true})", err(failure)},
        {"vpn_get_daemon_logs", R"({"count":10})", err(failure)},
        {"vpn_get_daemon_logs", R"({"count":-1})",
         err("invalid args `count` for command `vpn_get_daemon_logs`: invalid value: integer "
             "`-1`, expected u32")},
        {"vpn_set_crash_reporting", R"({"enabled":false})", err(failure)},
        {"vpn_get_daemon_version", "{}", err(failure)},
        {"vpn_check_daemon_needs_update", "{}", ok("null")},
        {"vpn_is_daemon_connected", "{}", ok("false")},
        {"vpn_start_daemon", "{}", err("vpn_start_daemon is only supported on Linux")},
        {"vpn_update_daemon", "{}", err("vpn_update_daemon is only supported on macOS")},
        {"vpn_uninstall_app", "{}", err("vpn_uninstall_app is only supported on macOS")},
        {"vpn_get_app_version", "{}", ok(R"("0.9.0")")},
        // No unit of that name on a test machine; any failure of the query
        // answers false as well.
        {"vpn_is_service_installed", "{}", ok("false")},
        {"vpn_is_service_running", "{}", ok("false")},
    };
}

// Runs first (test suites run in the order they are defined): the client is
// made by the suite below.
class BeforeTheClientExists : public ::testing::TestWithParam<Case> {};

TEST_P(BeforeTheClientExists, CommandsAnswerWithoutOne) {
    ASSERT_EQ(zuvo::shell::get_vpn_client(), nullptr) << "a test started the client earlier";
    auto recording = appshell::testing::make_recording_handle();
    EXPECT_EQ(invoke(recording.handle, GetParam().command, GetParam().args), GetParam().answer);
    EXPECT_TRUE(recording.app->events().empty());
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.command) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Commands, BeforeTheClientExists,
                         ::testing::ValuesIn(every_command("VPN client not initialized")),
                         case_name);

// The process-wide client, started against a folder without a daemon's socket.
struct Unconnected {
    appshell::testing::RecordingHandle app = appshell::testing::make_recording_handle();
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zuvo-no-daemon-" + std::to_string(::getpid()));

    Unconnected() {
        std::filesystem::create_directories(folder);
        zuvo::shell::start_vpn_client(app.handle, zuvo::transport::PipeDirectory(folder));
    }
    ~Unconnected() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const Unconnected& unconnected() {
    static const Unconnected shared;
    return shared;
}

class WithoutADaemon : public ::testing::TestWithParam<Case> {};

TEST_P(WithoutADaemon, CommandsAnswerAtOnce) {
    const auto& client = unconnected();
    // The announcement and the failed first attempt.
    ASSERT_TRUE(client.app.app->wait_for_events(2, 10s));
    for (const auto& event : client.app.app->events()) {
        EXPECT_EQ(event.name, "vpn-daemon-connection");
        EXPECT_TRUE(event.payload_json.starts_with(R"({"connected":false,"timestamp":")"))
            << event.payload_json;
    }
    EXPECT_EQ(invoke(client.app.handle, GetParam().command, GetParam().args), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Commands, WithoutADaemon,
                         ::testing::ValuesIn(every_command("Daemon not connected")), case_name);

} // namespace
