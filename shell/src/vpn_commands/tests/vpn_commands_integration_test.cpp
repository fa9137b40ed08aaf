// Every VPN command through the dispatcher and the process-wide daemon client,
// against the fake daemon over its real socket: what each answers when the
// daemon serves, refuses, sends the wrong data or none, what reaches the daemon,
// and that unreadable arguments never reach it.

#include "appshell/testing/recording_app.hpp"
#include "common/json/reader.hpp"
#include "shell/src/lib/tests/invoke_client.hpp"
#include "shell/src/vpn_client/vpn_client.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace zuvo::shell::testing;
using namespace std::chrono_literals;
using zuvo::fake_daemon::FakeDaemonProcess;
using Clock = std::chrono::steady_clock;

// One fake daemon and one client for the whole test program, as the program
// has one client for its whole run. The daemon ends with the test program.
struct Peer {
    // The fake daemon process. Tests steer it with text commands through must(), such as "mode …",
    // "version …", "restart 0" and "last".
    FakeDaemonProcess daemon;
    // The recording application handle through which invoke() and start_invoke() reach the command
    // dispatcher.
    appshell::testing::RecordingHandle app;
};

// The daemon is started first because the client is given its pipe directory. A start failure
// throws with the daemon's error text, since no test can run without it.
Peer start_peer() {
    auto daemon = FakeDaemonProcess::start();
    if (!daemon) {
        throw std::runtime_error("fake daemon: " + daemon.error());
    }
    Peer peer{std::move(*daemon), appshell::testing::make_recording_handle()};
    zuvo::shell::start_vpn_client(peer.app.handle,
                                  zuvo::transport::PipeDirectory(peer.daemon.directory()));
    return peer;
}

Peer& peer() {
    // A function-local static is built on the first call and shared by every later test. If
    // start_peer throws, the static stays unbuilt and the next call tries again, as the language
    // requires.
    static Peer shared = start_peer();
    return shared;
}

const appshell::AppHandle& app() {
    return peer().app.handle;
}

const FakeDaemonProcess& daemon() {
    return peer().daemon;
}

// Waits until a command goes through: after a fault the link may stay broken
// until the client notices, tears it down and reconnects.
void wait_until_serving() {
    // Polls every 50 ms for up to 30 seconds, which is about 600 attempts. The check needs the
    // exact answer "0.9.0", so any test that changes the daemon's version must set it back before
    // the next SetUp runs.
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
        if (invoke(app(), "vpn_get_daemon_version") == ok(R"("0.9.0")")) {
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    // FAIL() only leaves this helper. Called from SetUp, the fatal failure makes gtest skip the
    // test body.
    FAIL() << "commands do not reach the daemon";
}

class Commands : public ::testing::Test {
  protected:
    // The mode is reset before waiting, so a fault mode left by an earlier test does not make this
    // test's first commands fail.
    void SetUp() override {
        daemon().must("mode normal");
        wait_until_serving();
    }
};

// What the daemon received last. A command just answered keeps the next idle
// probe two seconds away, so this is the command's own request.
std::string last_request() {
    // Returns the text of the daemon's last-request record, which the tests compare with the
    // request strings below.
    return daemon().must("last");
}

// Arguments for vpn_set_config: an IPv6 endpoint in brackets, one IPv4 and one IPv6 DNS server, an
// empty preshared key and no keepalive key.
constexpr const char* config_args =
    R"({"config":{"private_key":"priv","public_key":"pub","preshared_key":"",)"
    R"("endpoint":"[2001:db8::1]:51820","addresses":["10.0.0.2/32"],)"
    R"("allowed_ips":["0.0.0.0/0","::/0"],"dns":["1.1.1.1","2606:4700::1111"],"mtu":1420}})";

// The daemon's record of config_args. Secret keys appear only as byte counts ("priv" is 4 bytes,
// the empty preshared key 0), the public key appears verbatim, and the absent keepalive appears as
// none.
constexpr const char* config_request =
    "SetConfig private_key=<4 bytes> public_key=pub preshared_key=<0 bytes> "
    "endpoint=[2001:db8::1]:51820 addresses=10.0.0.2/32 allowed_ips=0.0.0.0/0,::/0 "
    "dns=1.1.1.1,2606:4700::1111 mtu=1420 keepalive=none";

// The answer after a disconnect: every field except state is null, and the keys come in this fixed
// order.
constexpr const char* disconnected_status =
    R"({"state":"Disconnected","error":null,"connected_at":null,"endpoint":null,)"
    R"("last_handshake":null,"tx_bytes":null,"rx_bytes":null,"tx_bandwidth":null,)"
    R"("rx_bandwidth":null,"handshake_count":null,"time_since_last_handshake_secs":null,)"
    R"("estimated_rtt_ms":null,"packet_loss_ratio":null,"connection_duration_secs":null})";

// A key that is missing or holds no unsigned number yields 0, so the rebuilt status carries 0 for
// it and differs from any answer that holds something else there.
std::uint64_t number(const zuvo::json::Value& object, std::string_view key) {
    const auto* member = object.find(key);
    return member && member->if_unsigned() ? *member->if_unsigned() : 0;
}

// The model's connected status, rebuilt from the figures that move with time:
// every key in its place, the endpoint in brackets, a zero loss as a number.
std::string connected_status_of(const std::string& answer) {
    // A non-JSON answer yields "not JSON". That never equals the answer, so connected_status_like
    // passes the answer through unchanged.
    const auto value = zuvo::json::parse_value(answer);
    if (!value) {
        return "not JSON";
    }
    // The state, the endpoint, the bandwidths, the RTT and the 0.0 loss are literal, and only the
    // seven time-varying figures are copied from the answer. The rebuild therefore equals the
    // answer only when key order, the null error and the number forms all match exactly.
    return fmt::format(
        R"({{"state":"Connected","error":null,"connected_at":{},"endpoint":"[2001:db8::1]:51820",)"
        R"("last_handshake":{},"tx_bytes":{},"rx_bytes":{},"tx_bandwidth":100000,)"
        R"("rx_bandwidth":1000000,"handshake_count":{},"time_since_last_handshake_secs":{},)"
        R"("estimated_rtt_ms":24,"packet_loss_ratio":0.0,"connection_duration_secs":{}}})",
        number(*value, "connected_at"), number(*value, "last_handshake"),
        number(*value, "tx_bytes"), number(*value, "rx_bytes"), number(*value, "handshake_count"),
        number(*value, "time_since_last_handshake_secs"),
        number(*value, "connection_duration_secs"));
}

// The placeholder the status_connected case expects once the answer's shape matches the model.
constexpr const char* connected_status = "<the connected status of the model>";

std::string connected_status_like(const std::string& answer) {
    // A mismatch returns the raw answer rather than a marker, so a failing test prints the status
    // the command actually gave.
    return connected_status_of(answer) == answer ? connected_status : answer;
}

// A key pair as the daemon makes them: two base64 texts of 32 bytes.
std::string keypair_like(const std::string& answer) {
    // If parsing fails, value is empty and both keys fall back to "?" in the text lambda.
    const auto value = zuvo::json::parse_value(answer);
    const auto text = [&](std::string_view key) {
        const auto* member = value ? value->find(key) : nullptr;
        return member && member->if_string() ? *member->if_string() : std::string("?");
    };
    const auto key_like = [](const std::string& key) {
        // Base64 of 32 bytes is 11 groups of 4 characters, 44 in all. The last group carries 2
        // bytes and so ends in one '='. Only the length and that final character are checked, not
        // the alphabet.
        return key.size() == 44 && key.back() == '=' ? "<44 base64 chars>" : key;
    };
    return fmt::format(R"({{"private_key":"{}","public_key":"{}"}})", key_like(text("private_key")),
                       key_like(text("public_key")));
}

// Log entries with their texts, the time stamps left out.
std::string logs_like(const std::string& answer) {
    // An answer that is not a JSON array gives "not an array". An empty array gives an empty
    // string, which is different from that.
    const auto value = zuvo::json::parse_value(answer);
    if (!value || !value->if_array()) {
        return "not an array";
    }
    std::string entries;
    for (const auto& entry : *value->if_array()) {
        const auto text = [&](std::string_view key) {
            const auto* member = entry.find(key);
            return member && member->if_string() ? *member->if_string() : std::string("?");
        };
        // A timestamp only shows as "at" when present, so its value never affects the comparison.
        // Missing text fields show as "?".
        entries += fmt::format("[{} {} {} {}]", entry.find("timestamp") ? "at" : "?", text("level"),
                               text("target"), text("message"));
    }
    return entries;
}

struct Call {
    const char* command;
    // Commands that take no arguments are sent an empty JSON object.
    const char* args = "{}";
};

// A command in a daemon that serves. `shape` turns an answer whose figures vary
// into a fixed text; `request` is what reaches the daemon (nullptr: nothing).
struct ServedCase {
    const char* name;
    // Commands run first to put the daemon into the state the case needs. Each of them must
    // succeed.
    std::vector<Call> before;
    Call call;
    std::string answer;
    const char* request;
    // Left null, the answer is compared as given.
    std::string (*shape)(const std::string&) = nullptr;
};

class ServedCommand : public Commands, public ::testing::WithParamInterface<ServedCase> {};

TEST_P(ServedCommand, AnswersFromTheDaemonsReply) {
    const auto& c = GetParam();
    // ASSERT stops the case at the first failing preparation, so the later checks never run
    // against a daemon in an unknown state.
    for (const auto& call : c.before) {
        ASSERT_TRUE(invoke(app(), call.command, call.args).ok) << call.command;
    }
    // A marker, so that a command which sends nothing leaves it the last request.
    ASSERT_EQ(invoke(app(), "vpn_get_daemon_version"), ok(R"("0.9.0")"));
    // The shape is applied only to successful answers, so an error is compared with the expected
    // ok text unchanged and fails visibly.
    auto answer = invoke(app(), c.call.command, c.call.args);
    if (c.shape && answer.ok) {
        answer.text = c.shape(answer.text);
    }
    EXPECT_EQ(answer, ok(c.answer));
    const auto last = last_request();
    // A case that names a request proves the command reached the daemon in exactly that form.
    if (c.request) {
        EXPECT_EQ(last, c.request);
    } else {
        // With no request named, the last request must still be the marker's GetVersion, or a
        // GetStatus, which shows the command itself sent nothing.
        EXPECT_TRUE(last == "GetVersion" || last == "GetStatus") << last;
    }
}

// Among these cases: unknown config keys are ignored and keepalive 0 is passed on as 0, not none.
// Named filters default to false and unknown names are ignored. An array sets filters by position:
// ads, trackers, malware, adult, gambling, social. An empty object clears filters set earlier. A
// log count of 4294967295, the largest u32, is accepted. Setters answer null.
INSTANTIATE_TEST_SUITE_P(
    Served, ServedCommand,
    ::testing::Values(
        ServedCase{
            "set_config", {}, {"vpn_set_config", config_args}, R"("Config set")", config_request},
        ServedCase{"set_config_keepalive_zero",
                   {},
                   {"vpn_set_config",
                    R"({"config":{"private_key":"k","public_key":"p","preshared_key":"s",)"
                    R"("endpoint":"10.1.2.3:51820","addresses":[],"allowed_ips":[],"dns":[],)"
                    R"("mtu":1280,"keepalive":0,"unknown":{"x":[1,2]}}})"},
                   R"("Config set")",
                   "SetConfig private_key=<1 bytes> public_key=p preshared_key=<1 bytes> "
                   "endpoint=10.1.2.3:51820 addresses= allowed_ips= dns= mtu=1280 keepalive=0"},
        ServedCase{"connect",
                   {{"vpn_set_config", config_args}},
                   {"vpn_connect"},
                   R"("Connected")",
                   "Connect"},
        ServedCase{"status_connected",
                   {{"vpn_set_config", config_args}, {"vpn_connect"}},
                   {"vpn_get_status"},
                   connected_status,
                   "GetStatus",
                   connected_status_like},
        ServedCase{"disconnect",
                   {{"vpn_set_config", config_args}, {"vpn_connect"}},
                   {"vpn_disconnect"},
                   R"("Disconnected")",
                   "Disconnect"},
        ServedCase{"status_disconnected",
                   {{"vpn_disconnect"}},
                   {"vpn_get_status"},
                   disconnected_status,
                   "GetStatus"},
        ServedCase{"generate_keypair",
                   {},
                   {"vpn_generate_keypair"},
                   R"({"private_key":"<44 base64 chars>","public_key":"<44 base64 chars>"})",
                   "GenerateKeypair",
                   keypair_like},
        ServedCase{"public_key",
                   {{"vpn_generate_keypair"}},
                   {"vpn_get_public_key"},
                   R"("<44 base64 chars>")",
                   "GetPublicKey",
                   [](const std::string& a) {
                       // 46 is the 44 key characters plus the two quotes of the JSON string.
                       return a.size() == 46 ? std::string(R"("<44 base64 chars>")") : a;
                   }},
        ServedCase{"set_dns_filters",
                   {},
                   {"vpn_set_dns_filters", R"({"filters":{"ads":true,"malware":true,"x":1}})"},
                   "null",
                   "SetDnsFilters ads=true trackers=false malware=true adult=false "
                   "gambling=false social=false"},
        ServedCase{"set_dns_filters_empty_object",
                   {{"vpn_set_dns_filters", R"({"filters":[true,true]})"}},
                   {"vpn_set_dns_filters", R"({"filters":{}})"},
                   "null",
                   "SetDnsFilters ads=false trackers=false malware=false adult=false "
                   "gambling=false social=false"},
        ServedCase{"set_dns_filters_array",
                   {},
                   {"vpn_set_dns_filters", R"({"filters":[false,true,false,false,false,true]})"},
                   "null",
                   "SetDnsFilters ads=false trackers=true malware=false adult=false "
                   "gambling=false social=true"},
        ServedCase{"get_dns_filters",
                   {{"vpn_set_dns_filters", R"({"filters":{"trackers":true,"social":true}})"}},
                   {"vpn_get_dns_filters"},
                   R"({"ads":false,"trackers":true,"malware":false,"adult":false,)"
                   R"("gambling":false,"social":true})",
                   "GetDnsFilters"},
        ServedCase{"set_allow_local_network",
                   {},
                   {"vpn_set_allow_local_network", R"({"allow":true})"},
                   "null",
                   "SetAllowLocalNetwork allow=true"},
        ServedCase{"get_allow_local_network_on",
                   {{"vpn_set_allow_local_network", R"({"allow":true})"}},
                   {"vpn_get_allow_local_network"},
                   "true",
                   "GetAllowLocalNetwork"},
        ServedCase{"get_allow_local_network_off",
                   {{"vpn_set_allow_local_network", R"({"allow":false})"}},
                   {"vpn_get_allow_local_network"},
                   "false",
                   "GetAllowLocalNetwork"},
        ServedCase{"crash_reporting_off",
                   {},
                   {"vpn_set_crash_reporting", R"({"enabled":false})"},
                   R"("Crash reporting disabled")",
                   "SetCrashReporting enabled=false"},
        ServedCase{"crash_reporting_on",
                   {},
                   {"vpn_set_crash_reporting", R"({"enabled":true})"},
                   R"("Crash reporting enabled")",
                   "SetCrashReporting enabled=true"},
        ServedCase{"logs_none_asked",
                   {},
                   {"vpn_get_daemon_logs", R"({"count":0})"},
                   "[]",
                   "GetLogs count=0"},
        ServedCase{"logs_in_daemon_order",
                   {{"vpn_disconnect"},
                    {"vpn_set_config", config_args},
                    {"vpn_connect"},
                    {"vpn_disconnect"}},
                   {"vpn_get_daemon_logs", R"({"count":2})"},
                   "[at INFO zuvo_daemon tunnel up][at INFO zuvo_daemon tunnel down]",
                   "GetLogs count=2",
                   logs_like},
        ServedCase{
            "logs_count_at_u32_max",
            {},
            {"vpn_get_daemon_logs", R"({"count":4294967295})"},
            "ok",
            "GetLogs count=4294967295",
            [](const std::string& a) { return std::string(a.starts_with("[{") ? "ok" : a); }},
        ServedCase{"daemon_version", {}, {"vpn_get_daemon_version"}, R"("0.9.0")", "GetVersion"},
        ServedCase{"needs_update_same_version",
                   {},
                   {"vpn_check_daemon_needs_update"},
                   "null",
                   "GetVersion"},
        ServedCase{"daemon_connected", {}, {"vpn_is_daemon_connected"}, "true", nullptr},
        ServedCase{"app_version", {}, {"vpn_get_app_version"}, R"("0.9.0")", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// What the daemon answers in a fault mode, and what each command makes of it.
struct ModeCase {
    // Filled in by in_mode, so the rows in each list leave it empty.
    const char* mode;
    const char* command;
    const char* args;
    // The full expected result, ok or error, compared with the invoke result as a whole.
    Answer answer;
};

// gtest prints a parameter through this overload in failure messages, instead of dumping the
// struct's bytes.
void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.mode << ": " << c.command << " " << c.args;
}

class CommandInMode : public Commands, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CommandInMode, FollowsItsReplyRule) {
    // The mode is set after SetUp has restored normal mode and seen a command go through. The next
    // test's SetUp undoes it.
    daemon().must(std::string("mode ") + GetParam().mode);
    EXPECT_EQ(invoke(app(), GetParam().command, GetParam().args), GetParam().answer);
}

// Test names must be unique within one instantiation, so each list below holds a command at most
// once. The instantiation prefix keeps lists with the same commands apart.
std::string mode_case_name(const ::testing::TestParamInfo<ModeCase>& info) {
    return info.param.command;
}

// The cases are taken by value and returned with the mode stamped on each.
std::vector<ModeCase> in_mode(const char* mode, std::vector<ModeCase> cases) {
    for (auto& c : cases) {
        c.mode = mode;
    }
    return cases;
}

// A refusal is the daemon's text, unchanged, for every command that asks the
// daemon: the three actions included, since a refused configuration or connect
// must not be reported as done.
INSTANTIATE_TEST_SUITE_P(
    Refused, CommandInMode,
    ::testing::ValuesIn(in_mode(
        "refuse Tunnel driver missing: reinstall",
        {
            {"", "vpn_connect", "{}", err("Tunnel driver missing: reinstall")},
            {"", "vpn_disconnect", "{}", err("Tunnel driver missing: reinstall")},
            {"", "vpn_set_config", config_args, err("Tunnel driver missing: reinstall")},
            {"", "vpn_get_status", "{}", err("Tunnel driver missing: reinstall")},
            {"", "vpn_generate_keypair", "{}", err("Tunnel driver missing: reinstall")},
            {"", "vpn_get_public_key", "{}", err("Tunnel driver missing: reinstall")},
            {"", "vpn_get_dns_filters", "{}", err("Tunnel driver missing: reinstall")},
            {"", "vpn_set_dns_filters", R"({"filters":{}})",
             err("Tunnel driver missing: reinstall")},
            {"", "vpn_get_allow_local_network", "{}", err("Tunnel driver missing: reinstall")},
            {"", "vpn_set_allow_local_network", R"({"allow":true})",
             err("Tunnel driver missing: reinstall")},
            {"", "vpn_get_daemon_logs", R"({"count":5})", err("Tunnel driver missing: reinstall")},
            {"", "vpn_set_crash_reporting", R"({"enabled":true})",
             err("Tunnel driver missing: reinstall")},
            {"", "vpn_get_daemon_version", "{}", err("Tunnel driver missing: reinstall")},
            {"", "vpn_check_daemon_needs_update", "{}", ok("null")},
            {"", "vpn_is_daemon_connected", "{}", ok("true")},
            {"", "vpn_uninstall_app", "{}", err("vpn_uninstall_app is only supported on macOS")},
        })),
    mode_case_name);

// Data of the wrong kind: getters fail, setters and actions succeed.
INSTANTIATE_TEST_SUITE_P(
    WrongData, CommandInMode,
    ::testing::ValuesIn(
        in_mode("wrong-data",
                {
                    {"", "vpn_connect", "{}", ok(R"("Connected")")},
                    {"", "vpn_disconnect", "{}", ok(R"("Disconnected")")},
                    {"", "vpn_set_config", config_args, ok(R"("Config set")")},
                    {"", "vpn_get_status", "{}", err("Unexpected response")},
                    {"", "vpn_generate_keypair", "{}", err("Unexpected response")},
                    {"", "vpn_get_public_key", "{}", err("Unexpected response")},
                    {"", "vpn_get_dns_filters", "{}", err("Unexpected response")},
                    {"", "vpn_set_dns_filters", R"({"filters":{}})", ok("null")},
                    {"", "vpn_get_allow_local_network", "{}", err("Unexpected response")},
                    {"", "vpn_set_allow_local_network", R"({"allow":true})", ok("null")},
                    {"", "vpn_get_daemon_logs", R"({"count":5})", err("Unexpected response")},
                    {"", "vpn_set_crash_reporting", R"({"enabled":false})",
                     ok(R"("Crash reporting disabled")")},
                    {"", "vpn_get_daemon_version", "{}", err("Unexpected response")},
                    {"", "vpn_check_daemon_needs_update", "{}", ok("null")},
                })),
    mode_case_name);

// Success without data: the same split.
INSTANTIATE_TEST_SUITE_P(
    NoData, CommandInMode,
    ::testing::ValuesIn(
        in_mode("no-data",
                {
                    {"", "vpn_connect", "{}", ok(R"("Connected")")},
                    {"", "vpn_disconnect", "{}", ok(R"("Disconnected")")},
                    {"", "vpn_set_config", config_args, ok(R"("Config set")")},
                    {"", "vpn_get_status", "{}", err("Unexpected response")},
                    {"", "vpn_generate_keypair", "{}", err("Unexpected response")},
                    {"", "vpn_get_public_key", "{}", err("Unexpected response")},
                    {"", "vpn_get_dns_filters", "{}", err("Unexpected response")},
                    {"", "vpn_set_dns_filters", R"({"filters":{"ads":true}})", ok("null")},
                    {"", "vpn_get_allow_local_network", "{}", err("Unexpected response")},
                    {"", "vpn_set_allow_local_network", R"({"allow":false})", ok("null")},
                    {"", "vpn_get_daemon_logs", R"({"count":5})", err("Unexpected response")},
                    {"", "vpn_set_crash_reporting", R"({"enabled":true})",
                     ok(R"("Crash reporting enabled")")},
                    {"", "vpn_get_daemon_version", "{}", err("Unexpected response")},
                    {"", "vpn_check_daemon_needs_update", "{}", ok("null")},
                })),
    mode_case_name);

// Arguments that cannot be read: the dispatcher's argument error, and nothing
// reaches the daemon. Inline commands answer before the dispatcher returns.
struct BadArguments {
    // Becomes the test name through the instantiation's name generator.
    const char* name;
    const char* command;
    // Either JSON text or a raw-bytes payload.
    appshell::InvokePayload payload;
    // The complete error text, built by invalid() from the row's key and reason.
    std::string error;
};

appshell::InvokePayload json(const char* text) {
    // The text is passed unparsed, so malformed bodies such as "count=5" reach the dispatcher as
    // they are.
    return appshell::JsonArgs{text};
}
appshell::InvokePayload bytes() {
    // A raw-bytes payload. Every command that reads a key rejects it with bytes_reason, whatever
    // the bytes hold.
    return appshell::RawBytes{{0x7B, 0x7D}};
}

// The commands the dispatcher answers itself, before it returns.
bool is_inline(std::string_view command) {
    // Every other command in the bad-argument table, such as the VPN commands, tcp_ping and the
    // OTA and speedtest commands, is answered later by a task.
    constexpr std::string_view inline_commands[] = {"vpn_is_service_installed",
                                                    "vpn_is_service_running",
                                                    "vpn_get_crash_reporting",
                                                    "vpn_get_app_version",
                                                    "set_tray_connection_state",
                                                    "set_tray_menu_texts",
                                                    "register_tray_translations",
                                                    "set_tray_language",
                                                    "set_window_visible_cmd",
                                                    "get_window_mode",
                                                    "set_window_mode"};
    // std::find compares string_view contents, so the command name need not share storage with
    // these literals.
    return std::find(std::begin(inline_commands), std::end(inline_commands), command) !=
           std::end(inline_commands);
}

class CommandWithBadArguments : public Commands,
                                public ::testing::WithParamInterface<BadArguments> {};

TEST_P(CommandWithBadArguments, IsRejectedBeforeAnyRequest) {
    const auto& c = GetParam();
    // The marker request, so a rejected command that sends nothing leaves GetVersion as the
    // daemon's last request.
    ASSERT_EQ(invoke(app(), "vpn_get_daemon_version"), ok(R"("0.9.0")"));
    auto answer = start_invoke(app(), c.command, c.payload);
    if (is_inline(c.command)) {
        // A future that is ready with no wait proves the inline command answered before the
        // dispatcher returned.
        EXPECT_EQ(answer.wait_for(0s), std::future_status::ready);
    }
    // Task commands answer asynchronously, so the wait is bounded at 15 seconds rather than
    // expected to be immediate.
    ASSERT_EQ(answer.wait_for(15s), std::future_status::ready);
    EXPECT_EQ(answer.get(), err(c.error));
    const auto last = last_request();
    // The daemon's last request is still the marker or a GetStatus, so the argument error was
    // raised before any request went out.
    EXPECT_TRUE(last == "GetVersion" || last == "GetStatus") << last;
}

// For example, key "count", command "vpn_get_daemon_logs" and reason "invalid value: integer `-1`,
// expected u32" give "invalid args `count` for command `vpn_get_daemon_logs`: invalid value:
// integer `-1`, expected u32".
std::string invalid(const char* key, const char* command, const char* reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Built once, during static initialization, by an immediately invoked lambda. Rows keep the key
// and reason apart so that each expected text is assembled by invalid() in one place.
const std::vector<BadArguments> bad_arguments = [] {
    struct Row {
        const char* name;
        const char* command;
        appshell::InvokePayload payload;
        const char* key;
        std::string reason;
    };
    // The reason when the key is absent. It also covers a body that is not an object, and a key
    // whose letter case differs, since "Config" does not match config.
    const auto missing = [](const char* command, const char* key) {
        return fmt::format("command {} missing required key {}", command, key);
    };
    // The reason when a keyed value is requested from a raw-bytes payload.
    const auto bytes_reason = [](const char* command, const char* key) {
        return fmt::format(
            "command {} expected a value for key {} but the IPC call used a bytes payload", command,
            key);
    };
    // Notable rows: a host-name endpoint is rejected and only a literal socket address is
    // accepted. 70000 exceeds u16 and 4294967296 exceeds u32 by one. 1e2 is read as the float
    // 100.0, not as an integer. Seven filter switches are one too many. In
    // config_bad_dns_before_bad_mtu the DNS error is the one expected, although the invalid mtu
    // comes first in the text.
    const std::vector<Row> rows = {
        {"config_missing", "vpn_set_config", json("{}"), "config",
         missing("vpn_set_config", "config")},
        {"config_body_not_object", "vpn_set_config", json(R"([{"config":{}}])"), "config",
         missing("vpn_set_config", "config")},
        {"config_bytes_payload", "vpn_set_config", bytes(), "config",
         bytes_reason("vpn_set_config", "config")},
        {"config_key_in_other_case", "vpn_set_config", json(R"({"Config":{}})"), "config",
         missing("vpn_set_config", "config")},
        {"config_host_name_endpoint", "vpn_set_config",
         json(R"({"config":{"private_key":"a","public_key":"b","preshared_key":"c",)"
              R"("endpoint":"vpn.example.com:51820","addresses":[],"allowed_ips":[],)"
              R"("dns":[],"mtu":1280}})"),
         "config", "invalid socket address syntax"},
        {"config_mtu_over_u16", "vpn_set_config",
         json(R"({"config":{"private_key":"a","public_key":"b","preshared_key":"c",)"
              R"("endpoint":"1.2.3.4:1","addresses":[],"allowed_ips":[],"dns":[],"mtu":70000}})"),
         "config", "invalid value: integer `70000`, expected u16"},
        {"config_bad_dns_before_bad_mtu", "vpn_set_config",
         json(R"({"config":{"mtu":70000,"private_key":"a","public_key":"b","preshared_key":"c",)"
              R"("endpoint":"1.2.3.4:1","addresses":[],"allowed_ips":[],"dns":["1.1.1"]}})"),
         "config", "invalid IP address syntax"},
        {"config_without_preshared_key", "vpn_set_config",
         json(R"({"config":{"private_key":"a","public_key":"b","endpoint":"1.2.3.4:1",)"
              R"("addresses":[],"allowed_ips":[],"dns":[],"mtu":1}})"),
         "config", "missing field `preshared_key`"},
        {"config_text", "vpn_set_config", json(R"({"config":"{}"})"), "config",
         "invalid type: string \"{}\", expected struct VpnConfig"},
        {"filters_missing", "vpn_set_dns_filters", json(R"({"filter":{}})"), "filters",
         missing("vpn_set_dns_filters", "filters")},
        {"filters_switch_text", "vpn_set_dns_filters", json(R"({"filters":{"ads":"yes"}})"),
         "filters", "invalid type: string \"yes\", expected a boolean"},
        {"filters_seven_switches", "vpn_set_dns_filters",
         json(R"({"filters":[true,true,true,true,true,true,true]})"), "filters",
         "invalid length 7, expected fewer elements in array"},
        {"filters_null", "vpn_set_dns_filters", json(R"({"filters":null})"), "filters",
         "invalid type: null, expected struct DnsFilters"},
        {"allow_text", "vpn_set_allow_local_network", json(R"({"allow":"false"})"), "allow",
         "invalid type: string \"false\", expected a boolean"},
        {"allow_null", "vpn_set_allow_local_network", json(R"({"allow":null})"), "allow",
         "invalid type: null, expected a boolean"},
        {"allow_bytes_payload", "vpn_set_allow_local_network", bytes(), "allow",
         bytes_reason("vpn_set_allow_local_network", "allow")},
        {"enabled_number", "vpn_set_crash_reporting", json(R"({"enabled":1})"), "enabled",
         "invalid type: integer `1`, expected a boolean"},
        {"enabled_missing", "vpn_set_crash_reporting", json("{}"), "enabled",
         missing("vpn_set_crash_reporting", "enabled")},
        {"count_negative", "vpn_get_daemon_logs", json(R"({"count":-1})"), "count",
         "invalid value: integer `-1`, expected u32"},
        {"count_over_u32", "vpn_get_daemon_logs", json(R"({"count":4294967296})"), "count",
         "invalid value: integer `4294967296`, expected u32"},
        {"count_fraction", "vpn_get_daemon_logs", json(R"({"count":2.5})"), "count",
         "invalid type: floating point `2.5`, expected u32"},
        {"count_exponent", "vpn_get_daemon_logs", json(R"({"count":1e2})"), "count",
         "invalid type: floating point `100.0`, expected u32"},
        {"count_text", "vpn_get_daemon_logs", json(R"({"count":"5"})"), "count",
         "invalid type: string \"5\", expected u32"},
        {"count_body_not_json", "vpn_get_daemon_logs", json("count=5"), "count",
         "expected value at line 1 column 1"},
        // The same rules hold for the commands the dispatcher answers itself and
        // for the other task commands: their arguments are read first.
        {"mode_missing", "set_window_mode", json("{}"), "mode", missing("set_window_mode", "mode")},
        {"visible_text", "set_window_visible_cmd", json(R"({"visible":"false"})"), "visible",
         "invalid type: string \"false\", expected a boolean"},
        {"tray_state_missing", "set_tray_connection_state", json(R"({"tooltip":7})"), "state",
         missing("set_tray_connection_state", "state")},
        {"tray_tooltip_number", "set_tray_connection_state",
         json(R"({"state":"connected","tooltip":7})"), "tooltip",
         "invalid type: integer `7`, expected a string"},
        {"tray_server_bytes_payload", "set_tray_connection_state", bytes(), "state",
         bytes_reason("set_tray_connection_state", "state")},
        {"translations_without_quit", "register_tray_translations",
         json(R"({"lang":"de","open":"o","minimize":"m","connect":"c","disconnect":"d",)"
              R"("disconnectFrom":"f","connectWith":"w","speedtest":"s","settings":"e"})"),
         "quit", missing("register_tray_translations", "quit")},
        {"menu_texts_without_open", "set_tray_menu_texts", json(R"({"connect":"c"})"), "open",
         missing("set_tray_menu_texts", "open")},
        {"language_number", "set_tray_language", json(R"({"lang":1})"), "lang",
         "invalid type: integer `1`, expected a string"},
        {"ping_port_over_u16", "tcp_ping",
         json(R"({"host":"127.0.0.1","port":70000,"timeoutMs":100})"), "port",
         "invalid value: integer `70000`, expected u16"},
        {"ping_timeout_negative", "tcp_ping",
         json(R"({"host":"127.0.0.1","port":9,"timeoutMs":-1})"), "timeoutMs",
         "invalid value: integer `-1`, expected u32"},
        {"ota_version_missing", "ota_check_update", json("{}"), "jsVersion",
         missing("ota_check_update", "jsVersion")},
        {"ota_check_bound_text", "ota_check_update",
         json(R"({"jsVersion":"0.9.0","timeoutMs":"15000"})"), "timeoutMs",
         "invalid type: string \"15000\", expected u32"},
        {"ota_download_bound_fraction", "ota_download_update", json(R"({"stallTimeoutMs":1.5})"),
         "stallTimeoutMs", "invalid type: floating point `1.5`, expected u32"},
        {"speedtest_config_object", "speedtest_start", json(R"({"config":{}})"), "config",
         "invalid type: map, expected a string"},
    };
    std::vector<BadArguments> cases;
    // Each row becomes one case. The row's reason string is passed to invalid() through c_str()
    // and is formatted immediately, while the row still holds it.
    for (const auto& row : rows) {
        cases.push_back({row.name, row.command, row.payload,
                         invalid(row.key, row.command, row.reason.c_str())});
    }
    return cases;
}();

// Row names become the test names, so they must be unique and contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandWithBadArguments, ::testing::ValuesIn(bad_arguments),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults on the link: the caller gets the transport's text (or, where the
// frame is still good, the answer), and the client recovers by itself once
// the daemon behaves again.
struct LinkFault {
    const char* name;
    const char* mode;
    // Either the transport error text, or the normal version answer where the frame still decodes.
    Answer answer;
};

class CommandOverFaultyLink : public Commands, public ::testing::WithParamInterface<LinkFault> {};

TEST_P(CommandOverFaultyLink, AnswersTheFaultAndTheClientRecovers) {
    // Only vpn_get_daemon_version is sent, so the expected texts come from the transport, not from
    // a command's reply rule.
    daemon().must(std::string("mode ") + GetParam().mode);
    EXPECT_EQ(invoke(app(), "vpn_get_daemon_version"), GetParam().answer);
    // Normal mode is restored inside the test, and waiting until a command goes through proves
    // that the client reconnects without outside help.
    daemon().must("mode normal");
    wait_until_serving();
}

// Only "split" and "extra-bytes" succeed: an answer arriving one byte at a time is reassembled,
// and bytes after a complete envelope are ignored. Every other mode yields "Command failed:"
// followed by the transport's text.
INSTANTIATE_TEST_SUITE_P(
    Faults, CommandOverFaultyLink,
    ::testing::Values(
        LinkFault{"closed_before_the_answer", "close-after 0",
                  err("Command failed: Connection lost")},
        LinkFault{"closed_mid_header", "close-after 6",
                  err("Command failed: I/O error: bytes remaining on stream")},
        LinkFault{"body_does_not_decode", "garbage",
                  err("Command failed: Protocol error: Deserialization error: message identifier "
                      "of 127 bytes, expected 16")},
        LinkFault{"older_protocol_version", "version2",
                  err("Command failed: Protocol error: Version mismatch: expected 3, received 2")},
        LinkFault{"length_too_short", "short-length",
                  err("Command failed: Protocol error: Invalid message format")},
        LinkFault{"length_too_large", "oversize",
                  err("Command failed: Protocol error: Message too large: 4294967280 bytes")},
        LinkFault{"request_instead_of_answer", "request",
                  err("Command failed: Protocol error: Expected response")},
        LinkFault{"answer_one_byte_at_a_time", "split", ok(R"("0.9.0")")},
        LinkFault{"bytes_after_the_envelope_are_ignored", "extra-bytes", ok(R"("0.9.0")")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, AnAnswerSentTwiceBecomesTheNextRequestsAnswer) {
    // In this mode the daemon sends its reply twice.
    daemon().must("mode double");
    EXPECT_EQ(invoke(app(), "vpn_get_daemon_version"), ok(R"("0.9.0")"));
    daemon().must("mode normal");
    // The second copy of the version answer was left in the buffer.
    EXPECT_EQ(invoke(app(), "vpn_get_allow_local_network"), err("Unexpected response"));
    // Each later request is answered by the reply to the one before it, until
    // the link is renewed.
    daemon().must("restart 0");
    // A command that fails or gets a stale reply still lets the helper keep polling, so it returns
    // once the renewed link answers GetVersion correctly.
    wait_until_serving();
    // With the link renewed, the stale copy is gone and the command receives its own reply again.
    EXPECT_EQ(invoke(app(), "vpn_get_allow_local_network"), ok("false"));
}

TEST_F(Commands, AnUnansweredCommandTimesOutTenSecondsAfterItWasQueued) {
    daemon().must("mode stall");
    // Timing starts before invoke, so the measured wait includes the queueing the test name refers
    // to.
    const auto started = Clock::now();
    // The caller allows 30 seconds, longer than the client's limit, so the error measured is the
    // client's own timeout rather than the harness giving up.
    EXPECT_EQ(invoke(app(), "vpn_get_status", "{}", 30s), err("Command timed out"));
    const auto waited = Clock::now() - started;
    // At least the ten-second limit, and under twenty, which rules out a second full timeout
    // period.
    EXPECT_GE(waited, 10s);
    EXPECT_LT(waited, 20s);
}

TEST_F(Commands, ATaskCommandNeverHoldsTheDispatcherAndAnswersWhenItIsDone) {
    daemon().must("mode stall");
    // The result is kept as a future, so the test can go on issuing commands while this one
    // stalls.
    auto stalled = start_invoke(app(), "vpn_get_status");
    // Started later, answered first: the dispatcher returned at once, and
    // tasks answer in the order they finish.
    EXPECT_EQ(invoke(app(), "vpn_get_app_version"), ok(R"("0.9.0")"));
    EXPECT_EQ(invoke(app(), "vpn_is_daemon_connected"), ok("true"));
    // This command gives its platform error here without waiting on the stalled request.
    EXPECT_EQ(invoke(app(), "vpn_start_daemon"),
              err("vpn_start_daemon is only supported on Linux"));
    // The stalled command is still pending after three later commands have answered, which shows
    // they did not queue behind it.
    EXPECT_EQ(stalled.wait_for(0s), std::future_status::timeout);
    // Thirty seconds leaves room for the client's ten-second timeout to fire.
    ASSERT_EQ(stalled.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(stalled.get(), err("Command timed out"));
}

TEST_F(Commands, CallersAtOnceAreAllAnsweredEachWithItsOwnReply) {
    // Fixes the setting first, so that every concurrent read of it has a known answer of false.
    ASSERT_EQ(invoke(app(), "vpn_set_allow_local_network", R"({"allow":false})"), ok("null"));
    std::vector<std::pair<std::future<Answer>, Answer>> calls;
    // 40 calls, 10 of each of the four commands in turn by i % 4, so that replies of different
    // kinds are all in flight at once.
    for (int i = 0; i < 40; ++i) {
        switch (i % 4) {
        case 0:
            calls.emplace_back(start_invoke(app(), "vpn_get_daemon_version"), ok(R"("0.9.0")"));
            break;
        case 1:
            calls.emplace_back(start_invoke(app(), "vpn_get_allow_local_network"), ok("false"));
            break;
        case 2:
            calls.emplace_back(start_invoke(app(), "vpn_get_daemon_logs", R"({"count":0})"),
                               ok("[]"));
            break;
        default:
            calls.emplace_back(
                start_invoke(app(), "vpn_set_crash_reporting", R"({"enabled":true})"),
                ok(R"("Crash reporting enabled")"));
            break;
        }
    }
    // Each future is checked against the answer expected for its own command, so a reply delivered
    // to the wrong caller would show as a mismatch.
    for (auto& [answer, expected] : calls) {
        ASSERT_EQ(answer.wait_for(15s), std::future_status::ready);
        EXPECT_EQ(answer.get(), expected);
    }
}

// A separate type from the unit test's VersionCase. The answer here is the JSON text the command
// returns.
struct VersionCase {
    const char* daemon_version;
    const char* answer;
};

class DaemonVersion : public Commands, public ::testing::WithParamInterface<VersionCase> {
  protected:
    // Restores 0.9.0 because wait_until_serving accepts only that answer, and the next test's
    // SetUp would otherwise time out.
    void TearDown() override { daemon().must("version 0.9.0"); }
};

TEST_P(DaemonVersion, DecidesWhetherTheDaemonNeedsAnUpdate) {
    daemon().must(std::string("version ") + GetParam().daemon_version);
    // Confirms that the daemon now reports the set version before the update rule is judged on it.
    EXPECT_EQ(invoke(app(), "vpn_get_daemon_version"),
              ok(fmt::format("\"{}\"", GetParam().daemon_version)));
    EXPECT_EQ(invoke(app(), "vpn_check_daemon_needs_update"), ok(GetParam().answer));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, DaemonVersion,
    ::testing::Values(VersionCase{"0.8.9", R"("0.8.9")"},
                      VersionCase{"0.9.0-rc.1", R"("0.9.0-rc.1")"},
                      VersionCase{"0.9.0+build5", "null"}, VersionCase{"0.10.0", "null"},
                      VersionCase{"v0.8.0", "null"}, VersionCase{"0.9", "null"}),
    [](const auto& info) {
        // gtest names allow only letters, digits and underscores, so for example "0.9.0-rc.1"
        // becomes "0_9_0_rc_1".
        std::string name = info.param.daemon_version;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

} // namespace
