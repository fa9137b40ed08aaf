// The fake account service spoken to over real loopback HTTP, as the page speaks to it.
#include "tools/fake-account-service/fake_account_service.hpp"
#include "tools/fake-account-service/ping_listener.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuvo::fake_account {
namespace {

namespace asio = boost::asio;
namespace json = boost::json;
using namespace std::chrono_literals;

// A parsed reply. A status of 0 with an empty head and body means no complete reply came within
// the time limit.
struct Answer {
    int status = 0;
    std::string head;
    std::string body;

    // The depth limit is raised because the deep-tree fault nests an object inside an array at
    // each of its 50 levels, which goes past boost::json's default limit. A body that is not an
    // object throws from as_object.
    json::object object() const {
        json::parse_options options;
        options.max_depth = 1000;
        auto value = json::parse(body, {}, options);
        return value.as_object();
    }
    // A missing key or a non-text value throws, so the test fails instead of comparing an empty
    // string.
    std::string text(const char* key) const { return std::string(object().at(key).as_string()); }
    // The value of the head's field `name`, "" without one.
    std::string header(std::string_view name) const {
        // The name only matches after a CRLF, so the status line is never taken for a field. The
        // match is case-sensitive and needs exactly ": " after the name.
        const auto at = head.find("\r\n" + std::string(name) + ": ");
        if (at == std::string::npos) {
            return "";
        }
        // The 4 skips the CRLF before the name and the ": " after it. For a last field with no
        // CRLF after it, find gives npos and substr keeps the rest of the head.
        const auto from = at + name.size() + 4;
        return head.substr(from, head.find("\r\n", from) - from);
    }
};

// A UTC time written in `format` (its leading part is enough), as seconds since 1970.
std::optional<std::time_t> seconds_since_epoch(const std::string& text, const char* format) {
    // Zero-filled so that fields strptime leaves alone, such as tm_isdst, have defined values.
    std::tm time{};
    if (strptime(text.c_str(), format, &time) == nullptr) {
        return std::nullopt;
    }
    // timegm reads the tm as UTC. Text after the format, such as a fraction or zone suffix, is
    // left unread by strptime.
    return timegm(&time);
}

std::uint16_t port_of(const std::string& base_url) {
    return static_cast<std::uint16_t>(std::stoi(base_url.substr(base_url.rfind(':') + 1)));
}

// One request on its own connection; waits at most `limit` for the whole answer.
Answer exchange(std::uint16_t port, std::string_view method, std::string_view target,
                std::string_view body = "", std::string_view token = "",
                std::chrono::milliseconds limit = 10s) {
    // Each call has its own io_context and connection, so calls never share state.
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    // The blocking connect throws if nothing listens on the port.
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    // "Connection: close" makes the server end the stream, which is what lets the read-to-end
    // below complete.
    std::string request = std::string(method) + " " + std::string(target) +
                          " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    if (!token.empty()) {
        request += "authorization: Bearer " + std::string(token) + "\r\n";
    }
    // Content-Length is always sent, 0 for a GET with no body.
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    asio::write(socket, asio::buffer(request));
    std::string bytes;
    bool ended = false;
    // Reads until the stream ends. The handler sets ended on any outcome, and its error is ignored
    // because end of stream is the normal finish.
    asio::async_read(socket, asio::dynamic_buffer(bytes),
                     [&](boost::system::error_code, std::size_t) { ended = true; });
    // If the limit runs out first, ended stays false and any partial bytes are dropped; the stall
    // test relies on this.
    io.run_for(limit);
    Answer answer;
    // 12 bytes is the shortest text that holds "HTTP/1.1 " plus three status digits.
    if (!ended || bytes.size() < 12) {
        return answer;
    }
    // In "HTTP/1.1 200 OK", the three characters from offset 9 are "200".
    answer.status = std::stoi(bytes.substr(9, 3));
    const auto split = bytes.find("\r\n\r\n");
    answer.head = bytes.substr(0, split);
    answer.body = bytes.substr(split + 4);
    return answer;
}

// Two distinct keys of WireGuard key length, so registrations with each count as separate devices.
const std::string key_a = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
const std::string key_b = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBA=";

class FakeAccountServiceTest : public ::testing::Test {
  protected:
    Answer post(std::string_view path, const json::value& body, std::string_view token = "") {
        return exchange(port_, "POST", path, json::serialize(body), token);
    }
    // Control commands are posted under /control/ with no token.
    Answer control(std::string_view command, const json::value& body = json::object{}) {
        return post(std::string("/control/") + std::string(command), body);
    }
    std::string register_device(const std::string& key = key_a) {
        auto answer = post("/api/devices/register",
                           {{"platform", "windows"}, {"publicKey", key}, {"name", "host"}});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.text("token");
    }
    json::object infos(std::string_view token, std::string_view reason = "init") {
        auto answer =
            post("/api/infos", {{"reason", reason}, {"wireguard", {{"publicKey", key_a}}}}, token);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.object();
    }

    // Port 0 lets the system pick a free port, which base_url then reports. The fixture is built
    // anew for each test, so no state carries between tests.
    FakeAccountService service_{{.port = 0, .connect_code_lifetime = 600s}};
    // Declared after service_, so it is initialized only once the service exists.
    std::uint16_t port_ = port_of(service_.base_url());
};

// Were the first digit uniform, all 60 codes would miss a leading 0 with a chance of 0.9^60, about
// 0.2%.
TEST_F(FakeAccountServiceTest, GuestLoginCodesAreTwelveDigitsThatDoNotStartWithZero) {
    // One code in ten would start with 0 if the first digit were drawn like the others.
    for (int guest = 0; guest < 60; ++guest) {
        // Each round registers key_a again and gets a fresh token, and so a new guest.
        const auto code = std::string(infos(register_device()).at("user").at("login").as_string());
        ASSERT_EQ(code.size(), 12u);
        ASSERT_NE(code.front(), '0') << code;
        ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    }
}

TEST_F(FakeAccountServiceTest, AGuestRegistersAndGetsTheServerTreeAndTunnelParameters) {
    const auto token = register_device();
    auto info = infos(token);
    const auto& user = info.at("user").as_object();
    EXPECT_EQ(user.at("login").as_string().size(), 12u);
    EXPECT_TRUE(user.at("email").is_null());
    EXPECT_TRUE(user.at("subscriptions").as_array().empty());

    const auto& vpn = info.at("vpn").as_object();
    const auto& wireguard = vpn.at("wireguard").as_object();
    // 44 characters is the base64 length of 32 bytes: 43 characters plus one '=' of padding.
    EXPECT_EQ(wireguard.at("presharedKey").as_string().size(), 44u);
    EXPECT_EQ(wireguard.at("port").as_int64(), 51820);
    EXPECT_FALSE(wireguard.at("addresses").as_array().empty());
    EXPECT_FALSE(wireguard.at("peerAddresses").as_array().empty());
    EXPECT_FALSE(vpn.at("quota").as_object().at("exceeded").as_bool());

    int countries = 0, cities = 0, servers = 0, free_servers = 0;
    for (const auto& country : vpn.at("locations").as_array()) {
        ++countries;
        for (const auto& city : country.at("children").as_array()) {
            ++cities;
            for (const auto& server : city.at("children").as_array()) {
                ++servers;
                free_servers += server.at("free").as_bool() ? 1 : 0;
                auto ip = asio::ip::make_address(std::string(server.at("ip").as_string()));
                EXPECT_TRUE(ip.is_loopback()) << ip;
                EXPECT_EQ(server.at("key").as_string().size(), 44u);
            }
        }
    }
    // sample_servers.cpp's table has 4 countries, 6 cities, 13 servers and 6 free servers, which
    // meets each bound.
    EXPECT_GE(countries, 3);
    EXPECT_GT(cities, countries);
    EXPECT_GE(servers, 12);
    EXPECT_GT(free_servers, 0);
    EXPECT_LT(free_servers, servers);

    // Without a token the tree still comes, without a user and, without a key, no tunnel.
    auto anonymous = post("/api/infos", {{"reason", "init"}});
    EXPECT_TRUE(anonymous.object().at("user").is_null());
    EXPECT_TRUE(anonymous.object().at("vpn").as_object().at("wireguard").is_null());
}

TEST_F(FakeAccountServiceTest, RefusesMalformedBodiesWithAnErrorRecord) {
    const auto token = register_device();
    struct Row {
        std::string path;
        std::string body;
        int status;
        std::string error;
    };
    // An empty error means only that the reply has an "error" key is checked, as for unparseable
    // JSON.
    const std::vector<Row> rows = {
        {"/api/infos", "{not json", 400, ""},
        {"/api/infos", "[1]", 400, "The body must be a JSON object"},
        {"/api/infos", R"({})", 400, R"("reason" must be a text)"},
        {"/api/infos", R"({"reason": ")" + std::string(101, 'r') + R"("})", 400,
         R"("reason" must have at most 100 characters)"},
        {"/api/infos", R"({"reason":"x","wireguard":{"publicKey":"short"}})", 400,
         R"("publicKey" must be a WireGuard key)"},
        {"/api/devices/register",
         R"({"platform":"beos","publicKey":")" + key_a + R"(","name":"h"})", 400,
         R"("platform" must be one of android, ios, windows, linux, macos)"},
        {"/api/devices/register",
         R"({"platform":"linux","publicKey":")" + key_a + R"(","name":")" + std::string(101, 'n') +
             R"("})",
         400, R"("name" must have at most 100 characters)"},
        {"/api/forgot-password", R"({"email":"nobody"})", 400,
         R"("email" must be a valid e-mail address)"},
        {"/api/auth/register", R"({"email":"a@b.example","password":"short"})", 400,
         R"("password" must have at least 8 characters)"},
        {"/api/nothing", R"({})", 404, "Not found"},
    };
    for (const auto& row : rows) {
        auto answer = exchange(port_, "POST", row.path, row.body, token);
        EXPECT_EQ(answer.status, row.status) << row.path << " " << row.body;
        if (!row.error.empty()) {
            EXPECT_EQ(answer.text("error"), row.error) << row.body;
        } else {
            EXPECT_TRUE(answer.object().contains("error")) << answer.body;
        }
    }
    // A known API path asked with the wrong method answers 405, not 404.
    EXPECT_EQ(exchange(port_, "GET", "/api/infos").status, 405);
}

TEST_F(FakeAccountServiceTest, AnUnknownTokenIsRefusedWhereAnAccountActs) {
    // The same body serves all three paths, because only the token is under test.
    for (const auto* path : {"/api/infos", "/api/auth/logout", "/api/connect-code/create"}) {
        auto answer = post(path, {{"reason", "init"}}, "stale");
        EXPECT_EQ(answer.status, 401) << path;
        EXPECT_EQ(answer.text("error"), "Unauthenticated");
    }
    // A sign-in is no act of the old session.
    control("account", {{"email", "ann@example.com"}, {"password", "secret-pw"}});
    // The stale token is still sent, and the login succeeds anyway.
    auto login =
        post("/api/auth/login", {{"email", "ann@example.com"}, {"password", "secret-pw"}}, "stale");
    EXPECT_EQ(login.status, 200) << login.body;
}

TEST_F(FakeAccountServiceTest, SessionLifeFromGuestToAccountAndBack) {
    const auto guest = register_device();
    const auto code = std::string(infos(guest).at("user").at("login").as_string());

    // The login code signs the guest in on another device.
    auto by_code = post("/api/auth/login", {{"email", code}, {"password", code}});
    ASSERT_EQ(by_code.status, 200) << by_code.body;

    // The guest takes an e-mail address and a password.
    auto registered = post("/api/auth/register",
                           {{"email", "guest@example.com"}, {"password", "password1"}}, guest);
    ASSERT_EQ(registered.status, 200) << registered.body;
    EXPECT_EQ(infos(guest).at("user").at("email").as_string(), "guest@example.com");
    // A second device, registered with key_b, asking for the taken e-mail gets 409.
    EXPECT_EQ(post("/api/auth/register",
                   {{"email", "guest@example.com"}, {"password", "password1"}},
                   register_device(key_b))
                  .status,
              409);

    auto wrong = post("/api/auth/login", {{"email", "guest@example.com"}, {"password", "nope"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.text("error"), "Invalid credentials");
    auto session =
        post("/api/auth/login", {{"email", "guest@example.com"}, {"password", "password1"}})
            .text("token");

    auto changed =
        post("/api/change-password",
             {{"current_password", "password1"}, {"new_password", "password2"}}, session);
    EXPECT_EQ(changed.status, 200) << changed.body;
    // After the change, the old password no longer counts as current.
    EXPECT_EQ(post("/api/change-password",
                   {{"current_password", "password1"}, {"new_password", "password3"}}, session)
                  .text("error"),
              "Current password is incorrect");

    // Logout ends that token only; the next registration is a new guest.
    EXPECT_EQ(post("/api/auth/logout", json::object{}, session).status, 200);
    // The logged-out token now gets 401 on an account endpoint.
    EXPECT_EQ(post("/api/infos", {{"reason", "x"}}, session).status, 401);
    const auto next = register_device();
    // A fresh registration is a new guest with a different login code.
    EXPECT_NE(infos(next).at("user").at("login").as_string(), code);
}

TEST_F(FakeAccountServiceTest, PasswordResetThroughTheTokenTheControlHandsOver) {
    control("account", {{"email", "bob@example.com"}, {"password", "old-password"}});
    // Before forgot-password is asked, no reset token exists, so the control answers 404.
    EXPECT_EQ(control("reset-token", {{"email", "bob@example.com"}}).status, 404);
    auto asked = post("/api/forgot-password", {{"email", "bob@example.com"}});
    EXPECT_EQ(asked.status, 200);
    EXPECT_FALSE(asked.text("message").empty());
    // The control hands over the token that the reset mail would carry.
    const auto reset = control("reset-token", {{"email", "bob@example.com"}}).text("token");

    EXPECT_EQ(post("/api/reset-password", {{"token", "wrong"}, {"password", "new-password"}})
                  .text("error"),
              "Invalid or expired reset token");
    // A successful reset answers with a session token for the account.
    auto done = post("/api/reset-password", {{"token", reset}, {"password", "new-password"}});
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_FALSE(done.text("token").empty());
    EXPECT_EQ(infos(done.text("token")).at("user").at("email").as_string(), "bob@example.com");
    // Used once only.
    EXPECT_EQ(post("/api/reset-password", {{"token", reset}, {"password", "new-password"}}).status,
              400);
    EXPECT_EQ(post("/api/auth/login", {{"email", "bob@example.com"}, {"password", "new-password"}})
                  .status,
              200);
}

TEST_F(FakeAccountServiceTest, ConnectCodesArePaidExpiredOrInvalidByTheControl) {
    const auto guest = register_device();
    auto created = post("/api/connect-code/create", json::object{}, guest);
    ASSERT_EQ(created.status, 200) << created.body;
    const auto code = created.text("code");
    // The code lives 600 s from the answer by the service's own clock, its Date header.
    const auto expires_at = seconds_since_epoch(created.text("expires_at"), "%Y-%m-%dT%H:%M:%S");
    // The HTTP Date header's fixed format, for example "Sun, 06 Nov 1994 08:49:37 GMT".
    const auto date = seconds_since_epoch(created.header("Date"), "%a, %d %b %Y %H:%M:%S GMT");
    ASSERT_TRUE(expires_at && date) << created.head;
    // Both times have whole seconds and are read at slightly different moments, so one second
    // either way is allowed.
    EXPECT_GE(*expires_at - *date, 599);
    EXPECT_LE(*expires_at - *date, 601);
    EXPECT_EQ(post("/api/connect-code/status", {{"code", code}}, guest).text("status"), "pending");
    // An unknown code gets a status of invalid from the status endpoint, while connect answers it
    // with 404.
    EXPECT_EQ(post("/api/connect-code/status", {{"code", "NOSUCH"}}).text("status"), "invalid");
    EXPECT_EQ(post("/api/connect-code/connect", {{"code", "NOSUCH"}}, guest).status, 404);

    // Exactly one code has been created so far, so the control lists just that one.
    auto listed = control("connect-codes").object().at("codes").as_array();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].at("code").as_string(), code);

    // Attached to a signed-in account, the purchase lands there.
    control("account", {{"email", "carl@example.com"}, {"password", "password1"}});
    const auto carl =
        post("/api/auth/login", {{"email", "carl@example.com"}, {"password", "password1"}})
            .text("token");
    // Attaching the code to carl's session makes the later payment land on carl's account, not the
    // guest's.
    EXPECT_EQ(post("/api/connect-code/connect", {{"code", code}}, carl).status, 200);
    EXPECT_EQ(control("connect-code", {{"code", code}, {"status", "paid"}}).status, 200);
    // The guest device polling its code now gets "connected" and a token for carl's account.
    auto status = post("/api/connect-code/status", {{"code", code}}, guest);
    EXPECT_EQ(status.text("status"), "connected");
    auto user = infos(status.text("token")).at("user").as_object();
    EXPECT_EQ(user.at("email").as_string(), "carl@example.com");
    EXPECT_EQ(user.at("subscriptions").as_array().at(0).at("status").as_string(), "active");

    // Each new code is marked by the control and then reports that mark, with no token.
    for (const auto* mark : {"expired", "invalid"}) {
        const auto other = post("/api/connect-code/create", json::object{}, guest).text("code");
        EXPECT_EQ(control("connect-code", {{"code", other}, {"status", mark}}).status, 200);
        auto answer = post("/api/connect-code/status", {{"code", other}});
        EXPECT_EQ(answer.text("status"), mark);
        EXPECT_FALSE(answer.object().contains("token"));
    }
    // A status the control does not know is refused with 400.
    EXPECT_EQ(control("connect-code", {{"code", code}, {"status", "bought"}}).status, 400);
}

TEST_F(FakeAccountServiceTest, ScriptedFaultsApplyInOrderAndRunOut) {
    const auto token = register_device();
    // Faults queue in the order they are posted. This one applies only to paths containing /infos,
    // twice; the others have no path and apply to any request.
    control("fault", {{"kind", "status"}, {"status", 401}, {"times", 2}, {"path", "/infos"}});
    control("fault", {{"kind", "status"}, {"status", 500}, {"error", "x"}});
    control("fault", {{"kind", "status"}, {"status", 500}, {"json", false}});
    control("fault", {{"kind", "non-json"}});
    control("fault", {{"kind", "empty"}});
    control("fault", {{"kind", "invalid-email"}});
    control("fault", {{"kind", "unknown-keys"}});
    control("fault", {{"kind", "deep-tree"}, {"depth", 50}});

    // The path-bound fault leaves the other endpoints alone.
    EXPECT_EQ(post("/api/forgot-password", {{"email", "a@b.example"}}).status, 500);
    const auto request = [&] { return post("/api/infos", {{"reason", "r"}}, token); };
    EXPECT_EQ(request().status, 401);
    EXPECT_EQ(request().status, 401);
    // json false makes the 500 a plain-text body, not an error record.
    auto plain = request();
    EXPECT_EQ(plain.status, 500);
    EXPECT_EQ(plain.body, "Internal server error");
    auto page = request();
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.starts_with("<html>"));
    auto empty = request();
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");
    EXPECT_EQ(request().object().at("user").at("email").as_string(), "not-an-address");
    EXPECT_TRUE(request().object().at("user").as_object().contains("nickname"));
    // Walks the first child at each level and counts levels until an empty children array.
    int depth = 0;
    const auto deep = request().object();
    const json::value* node = &deep.at("vpn").at("locations");
    while (!node->as_array().empty()) {
        ++depth;
        node = &node->as_array()[0].at("children");
    }
    EXPECT_EQ(depth, 50);
    // With every fault used up, the endpoint answers normally again.
    EXPECT_EQ(request().status, 200);
    // An unknown fault kind is refused with 400.
    EXPECT_EQ(control("fault", {{"kind", "explode"}}).status, 400);
}

TEST_F(FakeAccountServiceTest, AStallHoldsTheAnswerAndOthersStillPass) {
    const auto token = register_device();
    control("fault", {{"kind", "stall"}, {"path", "/infos"}, {"ms", 60'000}});
    // The 300 ms limit ends the wait long before the 60 s stall, so the reply counts as missing
    // with status 0.
    auto held = exchange(port_, "POST", "/api/infos", R"({"reason":"r"})", token, 300ms);
    EXPECT_EQ(held.status, 0);
    // The stall held only the earlier request, so this one on a new connection passes.
    EXPECT_EQ(post("/api/infos", {{"reason", "r"}}, token).status, 200);
}

TEST_F(FakeAccountServiceTest, AnOversizedAnswerIsOneJsonObjectOfTheAskedSize) {
    // The whole body, padding included in its "pad" field, is the asked 100000 bytes.
    control("fault", {{"kind", "oversized"}, {"bytes", 100'000}});
    auto answer = post("/api/infos", {{"reason", "r"}});
    EXPECT_EQ(answer.body.size(), 100'000u);
    EXPECT_TRUE(answer.object().contains("pad"));
}

TEST_F(FakeAccountServiceTest, TheRequestLogTellsMethodPathTokenAndReason) {
    const auto token = register_device();
    infos(token, "scheduled");
    exchange(port_, "GET", "/geoip");
    // Control requests do not appear in the log, so only the three requests above are listed.
    auto log = control("requests").object().at("requests").as_array();
    ASSERT_EQ(log.size(), 3u);
    // token is logged as whether one was sent, not its value, and reason appears only when the
    // body has one.
    EXPECT_EQ(json::serialize(log[0]),
              R"({"method":"POST","path":"/api/devices/register","token":false})");
    EXPECT_EQ(json::serialize(log[1]),
              R"({"method":"POST","path":"/api/infos","token":true,"reason":"scheduled"})");
    EXPECT_EQ(json::serialize(log[2]), R"({"method":"GET","path":"/geoip","token":false})");
    control("requests/clear");
    EXPECT_TRUE(control("requests").object().at("requests").as_array().empty());
}

TEST_F(FakeAccountServiceTest, WebsitePagesAndTheAddressLookup) {
    const auto target = "/updates/com.zuvo.client/shell/windows-x86_64?binaryVersion=0.9.0";
    // With no update-info set, the answer is not mandatory.
    EXPECT_EQ(exchange(port_, "GET", target).body, R"({"mandatory":false})");
    control("update-info", {{"mandatory", true}});
    EXPECT_EQ(exchange(port_, "GET", target).body, R"({"mandatory":true})");
    // A status setting replaces the body with that status.
    control("update-info", {{"status", 404}});
    EXPECT_EQ(exchange(port_, "GET", target).status, 404);
    control("update-info", {{"status", 204}});
    EXPECT_EQ(exchange(port_, "GET", target).status, 204);
    control("update-info", {{"nonJson", true}});
    EXPECT_TRUE(exchange(port_, "GET", target).body.starts_with("<html>"));

    // The products page answers as HTML, whatever the code.
    auto products = exchange(port_, "GET", "/products?code=ABCD");
    EXPECT_EQ(products.status, 200);
    EXPECT_NE(products.head.find("text/html"), std::string::npos);

    auto lookup = exchange(port_, "GET", "/geoip").object();
    for (const auto* key : {"ip", "country", "city", "isp"}) {
        EXPECT_TRUE(lookup.at(key).is_string()) << key;
    }
    // The control replaces the lookup result; only ip is checked here.
    control("geoip", {{"location", {{"ip", "198.51.100.1"}}}});
    EXPECT_EQ(exchange(port_, "GET", "/geoip").text("ip"), "198.51.100.1");
    control("geoip", {{"status", 503}});
    EXPECT_EQ(exchange(port_, "GET", "/geoip").status, 503);

    // reset brings update-info back to its default answer.
    control("reset");
    EXPECT_EQ(exchange(port_, "GET", target).body, R"({"mandatory":false})");
}

TEST(PingListenerTest, AcceptsOnEveryServerAddressAndCloses) {
    // A free port on the first address serves them all: the others are unused addresses.
    asio::io_context io;
    // Binding port 0 gets a free port from the system, and closing the probe frees it for the
    // listener.
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.1.1"), 0});
    const auto port = probe.local_endpoint().port();
    probe.close();
    PingListener listener({"127.0.1.1", "127.0.1.2"}, port);
    for (const auto* address : {"127.0.1.1", "127.0.1.2"}) {
        asio::ip::tcp::socket socket(io);
        boost::system::error_code error;
        // The error-code form makes a refused connect a test failure rather than an exception.
        socket.connect({asio::ip::make_address(address), port}, error);
        EXPECT_FALSE(error) << address << ": " << error.message();
    }
    // A non-loopback address is refused by the constructor before anything is bound.
    EXPECT_THROW(PingListener({"192.0.2.1"}, port), std::invalid_argument);
}

// The program: its help text, and a run that prints the address and serves it.
TEST(FakeAccountServiceProgramTest, PrintsItsAddressAndServesUntilTerminated) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the child closes the read end.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> words = {ZUVO_FAKE_ACCOUNT_SERVICE_PATH, "--port", "0"};
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // On success, posix_spawn returns 0 and fills in the child's pid.
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so the read loop sees end of file if the child exits
    // without a newline.
    close(out[1]);
    std::string line;
    char c = 0;
    // Reads one byte at a time up to the first newline, so only the printed address line is taken.
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    close(out[0]);
    ASSERT_TRUE(line.starts_with("http://127.0.0.1:")) << line;
    // The port comes from the printed URL, since --port 0 leaves the choice to the system.
    auto answer = exchange(port_of(line), "POST", "/api/infos", R"({"reason":"init"})");
    EXPECT_EQ(answer.status, 200);
    // SIGTERM must end the program with exit status 0.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string help;
    // pclose as the deleter closes the stream and reaps the process even if an assertion returns
    // early.
    std::unique_ptr<FILE, int (*)(FILE*)> run(
        popen((std::string(ZUVO_FAKE_ACCOUNT_SERVICE_PATH) + " --help").c_str(), "r"), pclose);
    char buffer[4096];
    // Reads until fread returns 0 at the end of the help text.
    while (auto n = fread(buffer, 1, sizeof buffer, run.get())) {
        help.append(buffer, n);
    }
    EXPECT_NE(help.find("/control/fault"), std::string::npos);
    EXPECT_NE(help.find("--ping-port"), std::string::npos);
}

} // namespace
} // namespace zuvo::fake_account
