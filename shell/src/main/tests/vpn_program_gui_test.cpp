// The real program under Xvfb with its real page, the fake daemon in the build's
// pipe folder and the fake account service on the build's website address, driven
// through the tray as a user would: the connect item registers a guest, picks a
// server and brings the tunnel up with the configuration the page builds for it;
// the disconnect item brings it down; a daemon restart while connected ends
// connected again without a click.
#include "shell/src/main/tests/invoke_command.hpp"
#include "shell/src/main/tests/program_test.hpp"
#include "tools/fake-account-service/sample_servers.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using zuvo::testing::eventually;
using zuvo::testing::invoke;
namespace json = boost::json;

// The routes of a tunnel that leaves the local network alone: every public IPv4
// block, the DNS network, global IPv6.
const std::vector<std::string> routes_beside_local_network = {
    "1.0.0.0/8",      "2.0.0.0/7",      "4.0.0.0/6",       "8.0.0.0/7",      "11.0.0.0/8",
    "12.0.0.0/6",     "16.0.0.0/4",     "32.0.0.0/3",      "64.0.0.0/2",     "128.0.0.0/3",
    "160.0.0.0/5",    "168.0.0.0/6",    "172.0.0.0/12",    "172.32.0.0/11",  "172.64.0.0/10",
    "172.128.0.0/9",  "173.0.0.0/8",    "174.0.0.0/7",     "176.0.0.0/4",    "192.0.0.0/9",
    "192.128.0.0/11", "192.160.0.0/13", "192.169.0.0/16",  "192.170.0.0/15", "192.172.0.0/14",
    "192.176.0.0/12", "192.192.0.0/10", "193.0.0.0/8",     "194.0.0.0/7",    "196.0.0.0/6",
    "200.0.0.0/5",    "208.0.0.0/4",    "10.255.255.0/24", "2000::/3",
};

std::string text(const json::value& value) {
    return std::string(value.as_string());
}

std::vector<std::string> texts(const json::value& list) {
    std::vector<std::string> result;
    for (const auto& item : list.as_array()) {
        result.push_back(text(item));
    }
    return result;
}

// The server of the sample tree at `ip`, or null.
json::object server_at(const std::string& ip) {
    for (const auto& country : zuvo::fake_account::sample_locations()) {
        for (const auto& city : country.at("children").as_array()) {
            for (const auto& server : city.at("children").as_array()) {
                if (server.at("ip") == ip.c_str()) {
                    return server.as_object();
                }
            }
        }
    }
    return {};
}

// The configuration the page builds for a server, as the fake daemon describes it
// (keys that are secret by their length only).
std::string expected_config(const json::object& server, const std::string& device_key) {
    const auto wireguard = zuvo::fake_account::wireguard_parameters(device_key);
    auto allowed = texts(wireguard.at("peerAddresses"));
    allowed.insert(allowed.end(), routes_beside_local_network.begin(),
                   routes_beside_local_network.end());
    return fmt::format("private_key=<0 bytes> public_key={} preshared_key=<{} bytes> "
                       "endpoint={}:{} addresses={} allowed_ips={} dns=10.255.255.0 mtu=1420 "
                       "keepalive=25",
                       text(server.at("key")), wireguard.at("presharedKey").as_string().size(),
                       text(server.at("ip")), wireguard.at("port").as_int64(),
                       fmt::join(texts(wireguard.at("addresses")), ","), fmt::join(allowed, ","));
}

using VpnProgramGui = zuvo::testing::ProgramTest;

TEST_F(VpnProgramGui, TheTrayConnectsDisconnectsAndADaemonRestartReconnects) {
    ASSERT_NO_FATAL_FAILURE(start_daemon());
    // A key pair whose public half the test knows. The daemon lets the local network
    // bypass the tunnel, as the page does by default, so the routes do not depend on
    // which of them wins.
    const auto device_key = text(invoke(pipe_dir_, "vpn_generate_keypair").at("public_key"));
    invoke(pipe_dir_, "vpn_set_allow_local_network", R"({"allow":true})");
    ASSERT_NO_FATAL_FAILURE(start_page_stand_ins());
    ASSERT_NO_FATAL_FAILURE(start_program());

    // Once the page has registered and chosen a server, the connect item names it.
    std::string label;
    const auto names_a_server = [&] {
        label = connect_label();
        return label.find(" 127.0.1.") != std::string::npos;
    };
    ASSERT_TRUE(eventually(names_a_server, patience)) << "connect item: " << label;
    const auto guests = accounts();
    ASSERT_EQ(guests.size(), 1u) << json::serialize(guests);
    EXPECT_TRUE(guests[0].at("email").is_null());

    // Connects to the server it names, with the configuration the page builds for it.
    const auto connect = [&] {
        ASSERT_TRUE(eventually(names_a_server, patience)) << label;
        const auto before = label;
        const auto server = server_at(before.substr(before.rfind(' ') + 1));
        ASSERT_FALSE(server.empty()) << before;
        EXPECT_TRUE(server.at("free").as_bool());
        ASSERT_TRUE(click_connect());
        ASSERT_TRUE(
            eventually([&] { return daemon_->must("state").starts_with("tunnel=up"); }, patience))
            << daemon_->must("state");
        EXPECT_EQ(daemon_->must("config"), expected_config(server, device_key));
        // The item now offers to disconnect from that server.
        ASSERT_TRUE(eventually([&] { return names_a_server() && label != before; }, patience));
        EXPECT_TRUE(label.ends_with(text(server.at("ip")))) << label;
    };

    connect();
    if (HasFatalFailure()) {
        return;
    }
    // The disconnect item brings the tunnel down.
    const auto connected_label = label;
    ASSERT_TRUE(click_connect());
    EXPECT_TRUE(
        eventually([&] { return daemon_->must("state").starts_with("tunnel=down"); }, patience))
        << daemon_->must("state");
    ASSERT_TRUE(eventually([&] { return names_a_server() && label != connected_label; }, patience));

    // Connected again, a daemon restart ends connected without a click.
    connect();
    if (HasFatalFailure()) {
        return;
    }
    const auto config = daemon_->must("config");
    daemon_->must("restart 500");
    EXPECT_TRUE(daemon_->must("state").starts_with("tunnel=down"));
    EXPECT_TRUE(
        eventually([&] { return daemon_->must("state").starts_with("tunnel=up"); }, patience))
        << daemon_->must("state");
    EXPECT_EQ(daemon_->must("config"), config);
}

} // namespace
