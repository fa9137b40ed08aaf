// The HTTP plugin against real loopback servers, called as the bridge calls it.
#include "appshell/plugins/http/http_plugin.hpp"
#include "appshell/testing/plugin_call.hpp"
#include "common/json/reader.hpp"
#include "common/json/writer.hpp"
#include "tools/http-server/server.hpp"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

namespace appshell {
namespace {

namespace asio = boost::asio;
namespace json = zuvo::json;
using namespace std::chrono_literals;
using testing::PendingCall;
using testing::rejected;
using testing::resolved;
using zuvo::test_http::Exchange;

// The arguments of one fetch-family command as a test writes them. The defaults give a GET with no
// headers, body, time-out or rid, so a test only names the fields its case depends on.
struct FetchCall {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers{};
    std::optional<std::string> body{};
    std::optional<std::uint64_t> timeout_ms{};
    std::optional<std::uint64_t> rid{};
};

// Headers go out as an array of two-element [name, value] arrays, the shape the plugin reads. The
// body and timeoutMs keys are written whether or not they are set.
std::string args_json(const FetchCall& call) {
    json::Array headers;
    for (const auto& [name, value] : call.headers) {
        headers.push_back(json::Array{name, value});
    }
    json::Object o;
    o.push_back({"url", call.url});
    o.push_back({"method", call.method});
    o.push_back({"headers", std::move(headers)});
    o.push_back({"body", call.body});
    o.push_back({"timeoutMs", call.timeout_ms});
    // The rid key is added only when set. A one-shot fetch can therefore go without one, while
    // fetch_send without it is refused (see the SendWithoutRid case).
    if (call.rid) {
        o.push_back({"rid", *call.rid});
    }
    return json::to_json(json::Value(std::move(o)));
}

// The doubled braces are fmt's escape for literal braces, so rid_json(7) gives {"rid":7}.
std::string rid_json(std::uint64_t rid) {
    return fmt::format(R"({{"rid":{}}})", rid);
}

// A parse failure is recorded as a test failure showing the text, and an empty Value is returned.
// Later lookups then find nothing rather than dereferencing a failed parse.
json::Value parsed(const std::string& text) {
    auto value = json::parse_value(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value();
}

// A missing key or a member that is not a string yields "". A missing field then fails the
// comparison with the expected text instead of crashing the test.
std::string string_at(const json::Value& value, std::string_view key) {
    const json::Value* member = value.find(key);
    return member != nullptr && member->if_string() != nullptr ? *member->if_string() : "";
}

// A missing key or a non-unsigned member yields 0. No expected status or rid in these tests is 0,
// so such a value always fails the check.
std::uint64_t number_at(const json::Value& value, std::string_view key) {
    const json::Value* member = value.find(key);
    return member != nullptr && member->if_unsigned() != nullptr ? *member->if_unsigned() : 0;
}

// The value of a response header pair, compared without regard to case.
std::optional<std::string> header_at(const json::Value& value, std::string_view name) {
    // An answer without a headers array, such as a rejection turned into an empty Value, gives
    // nullopt.
    const json::Value* headers = value.find("headers");
    if (headers == nullptr || headers->if_array() == nullptr) {
        return std::nullopt;
    }
    for (const auto& pair : *headers->if_array()) {
        // Each entry is taken to be a two-string array, the shape the plugin answers with. Nothing
        // checks this before dereferencing.
        const auto& items = *pair.if_array();
        std::string key = *items[0].if_string();
        // std::ranges::equal also compares lengths, so "x-answer" matches "X-Answer" but not
        // "X-Answer2". Each char is cast to unsigned char because std::tolower is undefined for
        // negative values other than EOF.
        if (std::ranges::equal(key, name, [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            // The first matching pair wins, so a repeated header name shows only its first value.
            return *items[1].if_string();
        }
    }
    return std::nullopt;
}

// The bytes of a fetch_read_body answer.
std::string chunk_bytes(const std::string& answer) {
    // A fetch_read_body answer is a JSON array of byte values, and each value becomes one char:
    // [104,105] gives "hi". An empty array gives an empty string, which the streaming tests treat
    // as the end of the body.
    std::string bytes;
    auto value = parsed(answer);
    for (const auto& item : *value.if_array()) {
        bytes += static_cast<char>(*item.if_unsigned());
    }
    return bytes;
}

// Each test gets a fresh loopback server, a recording app handle and a plugin whose scope allows
// any http or https URL. The members are built in the order declared.
class HttpPlugin : public ::testing::Test {
  protected:
    zuvo::test_http::Server server;
    testing::RecordingHandle app = testing::make_recording_handle();
    std::unique_ptr<Plugin> plugin = make_http_plugin({.allow = {"http://*", "https://*"}});

    // start returns the call while it is still outstanding. Tests use it to act, for example to
    // cancel, while a request is waiting. call waits for the answer through get().
    PendingCall start(std::string command, std::string json) {
        return PendingCall(*plugin, app.handle, std::move(command), std::move(json));
    }
    InvokeAnswer call(std::string command, std::string json) {
        return start(std::move(command), std::move(json)).get();
    }
    // fetch is the one-shot command, answering status, headers and the whole body at once.
    InvokeAnswer fetch(const FetchCall& c) { return call("fetch", args_json(c)); }
};

TEST_F(HttpPlugin, FetchAnswersStatusHeadersAndBodyAsText) {
    server.route("GET", "/hello",
                 zuvo::test_http::reply(
                     {.status = 200, .headers = {{"X-Answer", "42"}}, .body = "hi there"}));
    // Without a redirect, the url in the answer is the one that was requested.
    auto answer = parsed(resolved(fetch({.url = server.url("/hello")})));
    EXPECT_EQ(number_at(answer, "status"), 200u);
    EXPECT_EQ(string_at(answer, "statusText"), "OK");
    EXPECT_EQ(string_at(answer, "url"), server.url("/hello"));
    EXPECT_EQ(header_at(answer, "x-answer"), "42");
    EXPECT_EQ(string_at(answer, "body"), "hi there");
}

// A 4xx status is still an answer, not a failure: the call resolves and the page gets the status
// and body.
TEST_F(HttpPlugin, AnErrorStatusResolves) {
    server.route("POST", "/login",
                 zuvo::test_http::reply({.status = 401, .body = R"({"error":"no"})"}));
    auto answer = parsed(resolved(fetch({.url = server.url("/login"), .method = "POST"})));
    EXPECT_EQ(number_at(answer, "status"), 401u);
    EXPECT_EQ(string_at(answer, "statusText"), "Unauthorized");
    EXPECT_EQ(string_at(answer, "body"), R"({"error":"no"})");

    // /nothing has no route, so the test server answers 404, and that resolves too.
    auto missing = parsed(resolved(fetch({.url = server.url("/nothing")})));
    EXPECT_EQ(number_at(missing, "status"), 404u);
}

TEST_F(HttpPlugin, SendsMethodHeadersAndBody) {
    // The "*" method matches any method, so the PUT reaches the route.
    server.route("*", "/echo", zuvo::test_http::reply({.status = 200}));
    resolved(fetch({.url = server.url("/echo"),
                    .method = "PUT",
                    .headers = {{"Content-Type", "application/json"},
                                {"X-App-Language", "de_DE"},
                                {"authorization", "Bearer t0ken"}},
                    .body = R"({"a":1})"}));
    // server.requests() records what actually arrived. Its header lookup ignores case, which is
    // why the page's lowercase "authorization" is found as "Authorization".
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].header("x-app-language"), "de_DE");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer t0ken");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
}

// The page's value carries a leading space and mixed case. The header itself is dropped from the
// request, yet the connection still closes after each answer.
TEST_F(HttpPlugin, APagesConnectionCloseIsNotSentButEndsTheConnection) {
    server.route("GET", "/ip", zuvo::test_http::reply({.status = 200, .body = "{}"}));
    for (int i = 0; i < 2; ++i) {
        resolved(fetch({.url = server.url("/ip"), .headers = {{"connection", " Close"}}}));
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Only the first request is checked for a forwarded Connection header.
    EXPECT_EQ(requests[0].header("Connection"), std::nullopt);
    // Without keep-alive each request needs a connection of its own.
    EXPECT_EQ(server.connections_accepted(), 2u);
}

// One header that a page may not set, with a value that must never reach the server.
struct PageHeaderCase {
    std::string name;
    std::string value;
};

// This lets gtest print the case as "name: value" in failure messages.
void PrintTo(const PageHeaderCase& c, std::ostream* os) {
    *os << c.name << ": " << c.value;
}

class HeadersAPageMayNotSet : public HttpPlugin,
                              public ::testing::WithParamInterface<PageHeaderCase> {};

// The request still goes, with the page's other headers, and the server never sees the value.
TEST_P(HeadersAPageMayNotSet, AreLeftOutWithAWarning) {
    // The warning is captured around the fetch only; GetCapturedStderr ends the capture.
    const auto& c = GetParam();
    server.route("POST", "/echo", zuvo::test_http::reply({.status = 200}));
    ::testing::internal::CaptureStderr();
    auto answer = fetch({.url = server.url("/echo"),
                         .method = "POST",
                         .headers = {{c.name, c.value}, {"X-App-Language", "de_DE"}},
                         .body = "{}",
                         .timeout_ms = 20000});
    const std::string warned = ::testing::internal::GetCapturedStderr();
    // The call has to resolve: a forbidden header drops only itself, not the whole request.
    resolved(answer);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Every header value is compared, not just the one under the page's name. This catches the
    // value arriving under a renamed or rewritten header, such as the plugin's own Host.
    for (const auto& header : requests[0].headers) {
        EXPECT_NE(header.value, c.value) << header.name << " reached the server as the page set it";
    }
    EXPECT_EQ(requests[0].header("x-app-language"), "de_DE");
    EXPECT_EQ(requests[0].body, "{}");
    // The warning uses the name exactly as the page spelled it, so "hOST" appears as "hOST".
    EXPECT_NE(warned.find("sent without " + c.name + ", which a page may not set"),
              std::string::npos)
        << warned;
    // The warning must not repeat the value.
    EXPECT_EQ(warned.find(c.value), std::string::npos) << "the warning shows the value";
}

// The cases cover mixed-case names and the proxy- and sec- prefixes with any suffix. They also
// cover method-override headers whose values name forbidden methods, spelled with padding, odd
// case or inside a comma list.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadersAPageMayNotSet,
    ::testing::Values(
        PageHeaderCase{"Host", "evil.example"}, PageHeaderCase{"hOST", "evil.example:8080"},
        PageHeaderCase{"Accept-Charset", "page-charset"},
        PageHeaderCase{"Accept-Encoding", "page-coding"},
        PageHeaderCase{"Access-Control-Request-Headers", "x-page"},
        PageHeaderCase{"Access-Control-Request-Method", "PAGE"},
        PageHeaderCase{"Connection", "keep-alive, X-App-Language"},
        PageHeaderCase{"Content-Length", "999"}, PageHeaderCase{"Cookie", "session=page"},
        PageHeaderCase{"Cookie2", "$Version=page"},
        PageHeaderCase{"Date", "Tue, 01 Jan 2030 00:00:00 GMT"}, PageHeaderCase{"DNT", "page-dnt"},
        PageHeaderCase{"Expect", "100-continue"}, PageHeaderCase{"Keep-Alive", "timeout=999"},
        PageHeaderCase{"Origin", "https://evil.example"},
        PageHeaderCase{"Referer", "https://evil.example/page"},
        PageHeaderCase{"Set-Cookie", "session=page"}, PageHeaderCase{"TE", "page-te"},
        PageHeaderCase{"Trailer", "X-Page"},
        PageHeaderCase{"Transfer-Encoding", "page-coding, chunked"},
        PageHeaderCase{"Upgrade", "page/1"}, PageHeaderCase{"Via", "1.1 evil.example"},
        PageHeaderCase{"Proxy-Authorization", "Basic cGFnZQ=="},
        PageHeaderCase{"proxy-anything", "page-proxy"},
        PageHeaderCase{"Sec-Fetch-Site", "same-origin-page"},
        PageHeaderCase{"SEC-anything", "page-sec"},
        PageHeaderCase{"X-HTTP-Method-Override", "TRACE"},
        PageHeaderCase{"X-HTTP-Method", " track "},
        PageHeaderCase{"x-method-override", "PUT, Connect"}),
    [](const auto& info) {
        // gtest names allow only letters, digits and underscores, so hyphens become underscores.
        // The index keeps names unique: "Accept-Charset" at index 2 becomes "Accept_Charset_2".
        std::string name = info.param.name + "_" + std::to_string(info.index);
        std::ranges::replace(name, '-', '_');
        return name;
    });

// This is the counterpart of the override cases above: an override naming an ordinary method
// reaches the server unchanged.
TEST_F(HttpPlugin, MethodOverridesOfOrdinaryMethodsPass) {
    server.route("POST", "/echo", zuvo::test_http::reply({.status = 200}));
    resolved(fetch({.url = server.url("/echo"),
                    .method = "POST",
                    .headers = {{"X-HTTP-Method-Override", "PATCH"}}}));
    EXPECT_EQ(server.requests().at(0).header("x-http-method-override"), "PATCH");
}

// A CR or LF in a value, or a space in a name, refuses the whole fetch. This holds even for Host,
// which would otherwise only be dropped. No connection is opened.
TEST_F(HttpPlugin, AHeaderWithALineBreakIsRefusedEvenWhereItWouldBeLeftOut) {
    server.route("GET", "/x", zuvo::test_http::reply({.status = 200}));
    const std::string url = server.url("/x");
    for (auto header : {std::pair<std::string, std::string>{"Host", "a\r\nX-Injected: 1"},
                        {"X-Page", "a\nX-Injected: 1"},
                        {"Bad Name", "a"}}) {
        // The error quotes the url in parentheses; the header name is printed only if the check
        // fails.
        EXPECT_EQ(rejected(fetch({.url = url, .headers = {header}})),
                  "builder error for url (" + url + "): invalid HTTP header")
            << header.first;
    }
    EXPECT_EQ(server.connections_accepted(), 0u);
}

// The byte 0xE9 alone is not valid UTF-8. It comes back as U+FFFD, whose UTF-8 bytes are EF BF BD,
// and the bytes around it are kept.
TEST_F(HttpPlugin, BodiesThatAreNotUtf8ArriveWithReplacementCharacters) {
    server.route("GET", "/latin1", zuvo::test_http::reply({.status = 200, .body = "caf\xE9!"}));
    auto answer = parsed(resolved(fetch({.url = server.url("/latin1")})));
    EXPECT_EQ(string_at(answer, "body"), "caf\xEF\xBF\xBD!");
}

// The scope allows only http and https, so each of these URLs is refused by both commands. The
// error echoes the url.
TEST_F(HttpPlugin, RefusesOtherSchemesWithoutFetching) {
    std::string port = std::to_string(server.port());
    for (std::string url : {"ftp://127.0.0.1:" + port + "/file", std::string("file:///etc/passwd"),
                            "gopher://127.0.0.1:" + port + "/"}) {
        EXPECT_EQ(rejected(fetch({.url = url})),
                  "url not allowed on the configured http scope: " + url);
        // The streamed command checks the scope the same way; rid 1 is taken only if the check
        // passes.
        EXPECT_EQ(rejected(call("fetch_send", args_json({.url = url, .rid = 1}))),
                  "url not allowed on the configured http scope: " + url);
    }
    EXPECT_EQ(server.connections_accepted(), 0u);
}

TEST_F(HttpPlugin, ANarrowScopeRefusesWhatItDoesNotList) {
    // This plugin's scope allows only https, so the fixture server's http URL is outside it.
    auto narrow = make_http_plugin({.allow = {"https://*"}});
    std::string url = server.url("/x");
    auto answer = PendingCall(*narrow, app.handle, "fetch", args_json({.url = url})).get();
    EXPECT_EQ(rejected(answer), "url not allowed on the configured http scope: " + url);
    EXPECT_EQ(server.connections_accepted(), 0u);
}

// One byte over 16 MiB, which is 16 * 1024 * 1024 = 16777216 bytes, is refused. The limit is named
// in the message.
TEST_F(HttpPlugin, RefusesABodyOverTheLimit) {
    server.route(
        "GET", "/big",
        zuvo::test_http::reply({.status = 200, .body = std::string(16 * 1024 * 1024 + 1, 'x')}));
    EXPECT_EQ(
        rejected(fetch({.url = server.url("/big")})),
        "request or response body error: the body is longer than the limit of 16777216 bytes");
}

TEST_F(HttpPlugin, TransportFailuresReject) {
    std::string closed_url;
    {
        // The server is destroyed at the end of this block, so its URL points at a port nothing
        // serves any more.
        zuvo::test_http::Server gone;
        closed_url = gone.url("/");
    }
    auto error = rejected(fetch({.url = closed_url}));
    // Only the prefix is compared: the failure detail after it is not fixed by this test.
    EXPECT_TRUE(error.starts_with("error sending request for url (" + closed_url + ")")) << error;
}

// The route never sends a head. The 30 s sleep outlasts every time-out used against it.
asio::awaitable<void> stall_before_head(Exchange& ex) {
    co_await ex.sleep(30s);
}

TEST_F(HttpPlugin, TheTimeOutEndsARequestThatGetsNoAnswer) {
    server.route("GET", "/stall", stall_before_head);
    std::string url = server.url("/stall");
    // With 100 ms and no head, the one-shot fetch is rejected as a send error.
    EXPECT_EQ(rejected(fetch({.url = url, .timeout_ms = 100})),
              "error sending request for url (" + url + "): operation timed out");
    // A streamed request times out before its head the same way.
    EXPECT_EQ(rejected(call("fetch_send", args_json({.url = url, .timeout_ms = 100, .rid = 5}))),
              "error sending request for url (" + url + "): operation timed out");
    // The id is free again.
    EXPECT_EQ(rejected(call("fetch_read_body", rid_json(5))), "no open request with id 5");
}

// The methods are given in several letter cases, so the check must ignore case.
class ForbiddenMethods : public HttpPlugin, public ::testing::WithParamInterface<const char*> {};

// Refused before anything is sent, one-shot and streamed.
TEST_P(ForbiddenMethods, AreRefusedUnsent) {
    const std::string method = GetParam();
    server.route("*", "/x", zuvo::test_http::reply({.status = 200}));
    const std::string url = server.url("/x");
    // Refused before any connection, as the final count of zero confirms.
    EXPECT_EQ(rejected(fetch({.url = url, .method = method})), "forbidden method: " + method);
    EXPECT_EQ(rejected(call("fetch_send", args_json({.url = url, .method = method, .rid = 2}))),
              "forbidden method: " + method);
    // The refused send never took id 2, so no request is open under it.
    EXPECT_EQ(rejected(call("fetch_read_body", rid_json(2))), "no open request with id 2");
    EXPECT_EQ(server.connections_accepted(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, ForbiddenMethods,
                         ::testing::Values("CONNECT", "connect", "TRACE", "trace", "TRACK",
                                           "tRaCk"));

using testing::argument_case_name;
using testing::ArgumentCase;

// Each ArgumentCase holds a command, its raw argument text and the expected error;
// argument_case_name names the instance.
class UnreadableArguments : public HttpPlugin,
                            public ::testing::WithParamInterface<ArgumentCase> {};

// Refused before anything is sent.
TEST_P(UnreadableArguments, AreRefusedNamingKeyAndCommand) {
    // The error names the offending key and the command. The last case, an array where an object
    // belongs, is reported as the rid key missing.
    EXPECT_EQ(rejected(call(GetParam().command, GetParam().args)), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableArguments,
    ::testing::Values(
        ArgumentCase{"UrlMissing", "fetch", R"({"method":"GET"})",
                     "invalid args `url` for command `fetch`: command fetch missing required key "
                     "url"},
        ArgumentCase{"MethodNotText", "fetch", R"({"url":"http://127.0.0.1/","method":1})",
                     "invalid args `method` for command `fetch`: invalid type: integer `1`, "
                     "expected a string"},
        ArgumentCase{"HeaderWithoutValue", "fetch",
                     R"({"url":"http://127.0.0.1/","headers":[["a"]]})",
                     "invalid args `headers` for command `fetch`: invalid length 1, expected "
                     "struct HeaderPair with 2 elements"},
        ArgumentCase{"BodyNotText", "fetch", R"({"url":"http://127.0.0.1/","body":[1]})",
                     "invalid args `body` for command `fetch`: invalid type: sequence, expected a "
                     "string"},
        ArgumentCase{"NegativeTimeout", "fetch", R"({"url":"http://127.0.0.1/","timeoutMs":-1})",
                     "invalid args `timeoutMs` for command `fetch`: invalid value: integer `-1`, "
                     "expected u64"},
        ArgumentCase{"SendWithoutRid", "fetch_send", R"({"url":"http://127.0.0.1/"})",
                     "invalid args `rid` for command `fetch_send`: command fetch_send missing "
                     "required key rid"},
        ArgumentCase{"ReadWithoutRid", "fetch_read_body", "{}",
                     "invalid args `rid` for command `fetch_read_body`: command fetch_read_body "
                     "missing required key rid"},
        ArgumentCase{"CancelWithATextRid", "fetch_cancel", R"({"rid":"1"})",
                     "invalid args `rid` for command `fetch_cancel`: invalid type: string \"1\", "
                     "expected u64"},
        ArgumentCase{"BodyNotAnObject", "fetch_cancel_body", "[1]",
                     "invalid args `rid` for command `fetch_cancel_body`: command "
                     "fetch_cancel_body missing required key rid"}),
    argument_case_name);

TEST_F(HttpPlugin, ArgumentsFromBytesAreRefused) {
    // A bytes payload cannot supply keys, so the first required key, url, is what the error names.
    EXPECT_EQ(testing::call_inline(*plugin, app.handle, "fetch", RawBytes{{1}}),
              "einvalid args `url` for command `fetch`: command fetch expected a value for key "
              "url but the IPC call used a bytes payload");
}

// Optional keys that are either omitted or set to null must both fall back to a plain GET with no
// headers, body or time-out.
TEST_F(HttpPlugin, OptionalKeysLeftOutOrNullTakeTheirDefaults) {
    server.route("GET", "/plain", zuvo::test_http::reply({.status = 200, .body = "plain"}));
    for (std::string extra :
         {"", R"(,"method":null,"headers":null,"body":null,"timeoutMs":null)"}) {
        auto answer = parsed(
            resolved(call("fetch", R"({"url":")" + server.url("/plain") + "\"" + extra + "}")));
        EXPECT_EQ(string_at(answer, "body"), "plain") << extra;
    }
}

// Sends `pieces` pieces of "piece<n>;" with a pause between them; stops when the peer is gone.
asio::awaitable<void> stream_pieces(Exchange& ex, int pieces, std::atomic<bool>& peer_gone) {
    // send_head and send_body return false once the peer is gone, and the loop stops at the first
    // failure. The 20 ms pause spreads the pieces in time, so reads see them apart and a cancel
    // can land mid-stream.
    bool sent = co_await ex.send_head(200, {});
    for (int i = 0; sent && i < pieces; ++i) {
        sent = co_await ex.send_body("piece" + std::to_string(i) + ";");
        co_await ex.sleep(20ms);
    }
    // peer_gone is set only when a send failed, not when every piece went out, so it records that
    // the client ended the transfer.
    if (!sent) {
        peer_gone = true;
    }
}

TEST_F(HttpPlugin, StreamsTheBodyInChunksUntilTheEmptyOne) {
    std::atomic<bool> peer_gone{false};
    // peer_gone is captured by reference. The route must not outlive this test body.
    server.route("GET", "/stream", [&](Exchange& ex) { return stream_pieces(ex, 5, peer_gone); });
    auto head =
        parsed(resolved(call("fetch_send", args_json({.url = server.url("/stream"), .rid = 7}))));
    EXPECT_EQ(number_at(head, "rid"), 7u);
    EXPECT_EQ(number_at(head, "status"), 200u);
    // The head carries no length, so the body goes out chunked and the header shows it.
    EXPECT_EQ(header_at(head, "transfer-encoding"), "chunked");
    std::string body;
    // Each fetch_read_body resolves with the next bytes, and an empty answer marks the end. Five
    // pieces give "piece0;" to "piece4;".
    for (;;) {
        std::string chunk = chunk_bytes(resolved(call("fetch_read_body", rid_json(7))));
        if (chunk.empty()) {
            break;
        }
        body += chunk;
    }
    EXPECT_EQ(body, "piece0;piece1;piece2;piece3;piece4;");
    // Once the empty chunk has been read, the request's id is released.
    EXPECT_EQ(rejected(call("fetch_read_body", rid_json(7))), "no open request with id 7");
}

TEST_F(HttpPlugin, CancelMidBodyEndsTheTransferAndAWaitingRead) {
    std::atomic<bool> peer_gone{false};
    // 100000 pieces at 20 ms each would run for about 2000 s, so only the cancel can end this
    // transfer in the test's time.
    server.route("GET", "/endless",
                 [&](Exchange& ex) { return stream_pieces(ex, 100000, peer_gone); });
    resolved(call("fetch_send", args_json({.url = server.url("/endless"), .rid = 9})));
    // The first read may hold more than one piece, so only the start is checked.
    EXPECT_TRUE(chunk_bytes(resolved(call("fetch_read_body", rid_json(9)))).starts_with("piece0;"));

    // A successful cancel resolves with the JSON literal null.
    EXPECT_EQ(resolved(call("fetch_cancel", rid_json(9))), "null");
    EXPECT_EQ(rejected(call("fetch_read_body", rid_json(9))), "no open request with id 9");
    // Cancelling again, or an id never used, is harmless.
    EXPECT_EQ(resolved(call("fetch_cancel_body", rid_json(9))), "null");
    EXPECT_EQ(resolved(call("fetch_cancel", rid_json(12345))), "null");

    // Waits up to 500 × 10 ms = 5 s for a send to fail, which happens only if the plugin closed
    // the connection.
    for (int i = 0; i < 500 && !peer_gone; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(peer_gone) << "the server kept sending after the cancel";
}

// The route sends the head and "first", then stays silent for 30 s without ending the body.
asio::awaitable<void> stall_after_first_piece(Exchange& ex) {
    bool sent = co_await ex.send_head(200, {});
    if (sent) {
        co_await ex.send_body("first");
        co_await ex.sleep(30s);
    }
}

TEST_F(HttpPlugin, TheTimeOutOfAStreamedRequestAlsoBoundsItsBodyReads) {
    server.route("GET", "/stall", stall_after_first_piece);
    // The 1500 ms time-out is given at fetch_send and must also cover the body reads that follow.
    resolved(
        call("fetch_send", args_json({.url = server.url("/stall"), .timeout_ms = 1500, .rid = 6})));
    std::string body;
    auto answer = call("fetch_read_body", rid_json(6));
    // Reads are repeated until one rejects. Those that resolve before it collect "first".
    while (std::holds_alternative<Resolved>(answer)) {
        body += chunk_bytes(std::get<Resolved>(answer).json);
        answer = call("fetch_read_body", rid_json(6));
    }
    EXPECT_EQ(body, "first");
    EXPECT_EQ(rejected(answer), "request or response body error: operation timed out");
    // The time-out also releases id 6.
    EXPECT_EQ(rejected(call("fetch_read_body", rid_json(6))), "no open request with id 6");
}

TEST_F(HttpPlugin, CancelAnswersAReadThatIsWaiting) {
    server.route("GET", "/stall", stall_after_first_piece);
    resolved(call("fetch_send", args_json({.url = server.url("/stall"), .rid = 3})));
    EXPECT_EQ(chunk_bytes(resolved(call("fetch_read_body", rid_json(3)))), "first");
    // This read blocks on the stalled body and stays pending while the next calls run.
    auto waiting = start("fetch_read_body", rid_json(3));
    // Only one read per request may wait at a time, so a second one is refused at once.
    EXPECT_EQ(rejected(call("fetch_read_body", rid_json(3))),
              "a body read of request 3 is already waiting");
    EXPECT_EQ(resolved(call("fetch_cancel_body", rid_json(3))), "null");
    // The cancel rejects the waiting read instead of leaving it pending.
    EXPECT_EQ(rejected(waiting.get()), "request cancelled");
}

TEST_F(HttpPlugin, CancelBeforeTheHeadAnswersTheSend) {
    server.route("GET", "/stall", stall_before_head);
    auto sending = start("fetch_send", args_json({.url = server.url("/stall"), .rid = 4}));
    // The server has the request before the cancel, so the cancel lands after sending but before
    // any head.
    ASSERT_TRUE(server.wait_for_requests(1, 30s));
    // Reading before the head exists is refused, and the send stays pending.
    EXPECT_EQ(rejected(call("fetch_read_body", rid_json(4))),
              "the response to request 4 has not arrived yet");
    EXPECT_EQ(resolved(call("fetch_cancel", rid_json(4))), "null");
    EXPECT_EQ(rejected(sending.get()), "request cancelled");
}

// A request id names one request at a time, a streamed or a one-shot one, whichever took it.
class RequestIds : public HttpPlugin, public ::testing::WithParamInterface<const char*> {};

TEST_P(RequestIds, AreUsedByOneRequestAtATime) {
    server.route("GET", "/stall", stall_before_head);
    // The first call stalls before its head, so it keeps rid 1 while the next calls run.
    auto first = start(GetParam(), args_json({.url = server.url("/stall"), .rid = 1}));
    for (const char* second : {"fetch_send", "fetch"}) {
        // The id is taken whichever command holds it, so both a streamed and a one-shot call are
        // refused with the same id.
        EXPECT_EQ(rejected(call(second, args_json({.url = server.url("/stall"), .rid = 1}))),
                  "request id 1 is already in use")
            << second;
    }
    // fetch_cancel names the id, whatever took it; the stalled first call is then rejected.
    resolved(call("fetch_cancel", rid_json(1)));
    EXPECT_EQ(rejected(first.get()), "request cancelled");
}

INSTANTIATE_TEST_SUITE_P(TakenBy, RequestIds, ::testing::Values("fetch_send", "fetch"));

// A request of the page's that gives no time-out, against a server that stops answering.
struct SilentCase {
    // The fields are the case name, the route that stops answering, whether the request goes
    // through fetch_send and body reads or through one fetch, and the expected error.
    const char* name;
    asio::awaitable<void> (*server)(Exchange&);
    bool streamed;
    const char* error; // "{url}" stands for the address
};

void PrintTo(const SilentCase& c, std::ostream* os) {
    *os << c.name;
}

class SilentServers : public HttpPlugin, public ::testing::WithParamInterface<SilentCase> {
  protected:
    // default_timeout bounds requests that give no time-out of their own. This scope allows only
    // http.
    std::unique_ptr<Plugin> bounded =
        make_http_plugin({.allow = {"http://*"}}, {.default_timeout = 400ms});

    InvokeAnswer call_bounded(std::string command, std::string json) {
        return PendingCall(*bounded, app.handle, std::move(command), std::move(json)).get();
    }
};

TEST_P(SilentServers, EndARequestWithoutATimeOutWithinTheBound) {
    const auto& c = GetParam();
    server.route("GET", "/silent", c.server);
    const std::string url = server.url("/silent");
    InvokeAnswer answer;
    if (!c.streamed) {
        answer = call_bounded("fetch", args_json({.url = url}));
    } else {
        answer = call_bounded("fetch_send", args_json({.url = url, .rid = 8}));
        // In the streamed cases, the head and any body chunks resolve, and reads go on until one
        // rejects.
        while (std::holds_alternative<Resolved>(answer)) {
            answer = call_bounded("fetch_read_body", rid_json(8));
        }
    }
    std::string error = c.error;
    if (const auto at = error.find("{url}"); at != std::string::npos) {
        // 5 is the length of "{url}", so the whole placeholder is replaced by the address.
        error.replace(at, 5, url);
    }
    EXPECT_EQ(rejected(answer), error);
    // Whatever ended the request, id 8 is not left open. A one-shot fetch never took it.
    EXPECT_EQ(rejected(call_bounded("fetch_read_body", rid_json(8))), "no open request with id 8");
}

// A one-shot fetch that stalls in the body fails as a send error, because its whole body is part
// of the call. Only the streamed read reports a body error.
INSTANTIATE_TEST_SUITE_P(
    Table, SilentServers,
    ::testing::Values(SilentCase{"FetchBeforeTheHead", stall_before_head, false,
                                 "error sending request for url ({url}): operation timed out"},
                      SilentCase{"StreamedBeforeTheHead", stall_before_head, true,
                                 "error sending request for url ({url}): operation timed out"},
                      SilentCase{"FetchInTheBody", stall_after_first_piece, false,
                                 "error sending request for url ({url}): operation timed out"},
                      SilentCase{"StreamedInTheBody", stall_after_first_piece, true,
                                 "request or response body error: operation timed out"}),
    [](const auto& info) { return std::string(info.param.name); });

// The page stops waiting for a fetch: by fetch_cancel under the number it gave the fetch, by
// its own time-out, or past the plugin's bound. The transfer ends with it.
struct AbandonedCase {
    const char* name;
    // An unset timeout_ms leaves the request to the plugin's 400 ms bound.
    std::optional<std::uint64_t> timeout_ms;
    // When set, the test cancels the fetch by its rid instead of waiting for a time-out.
    bool cancelled;
    const char* error;
};

void PrintTo(const AbandonedCase& c, std::ostream* os) {
    *os << c.name;
}

class AbandonedFetches : public HttpPlugin, public ::testing::WithParamInterface<AbandonedCase> {};

TEST_P(AbandonedFetches, EndTheirTransfer) {
    const auto& c = GetParam();
    // This plugin is local to the test so that each case gets the 400 ms bound.
    auto bounded = make_http_plugin({.allow = {"http://*"}}, {.default_timeout = 400ms});
    // The route holds its own copy of the shared_ptr, so the flag stays valid for as long as the
    // handler may still set it.
    auto peer_gone = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/endless",
                 [peer_gone](Exchange& ex) { return stream_pieces(ex, 100000, *peer_gone); });
    const std::string url = server.url("/endless");
    // The one-shot fetch is given rid 11 so that fetch_cancel can name it.
    PendingCall fetching(*bounded, app.handle, "fetch",
                         args_json({.url = url, .timeout_ms = c.timeout_ms, .rid = 11}));
    if (c.cancelled) {
        // The cancel is sent only after the server has the request, so it ends a transfer that is
        // under way.
        ASSERT_TRUE(server.wait_for_requests(1, 30s));
        EXPECT_EQ(resolved(PendingCall(*bounded, app.handle, "fetch_cancel", rid_json(11)).get()),
                  "null");
    }
    std::string error = c.error;
    if (const auto at = error.find("{url}"); at != std::string::npos) {
        error.replace(at, 5, url);
    }
    EXPECT_EQ(rejected(fetching.get()), error);
    // Waits up to 3000 × 10 ms = 30 s for the server's sends to start failing.
    for (int i = 0; i < 3000 && !*peer_gone; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(*peer_gone) << "the server kept sending after the page gave up";
    // The number is free again.
    auto again = PendingCall(*bounded, app.handle, "fetch_send",
                             args_json({.url = server.url("/none"), .rid = 11}))
                     .get();
    EXPECT_EQ(number_at(parsed(resolved(again)), "status"), 404u);
}

// ItsOwnTimeOut gives 300 ms, below the 400 ms bound. ThePluginsBound gives none, so the bound
// ends it.
INSTANTIATE_TEST_SUITE_P(
    Table, AbandonedFetches,
    ::testing::Values(AbandonedCase{"CancelledByItsNumber", std::nullopt, true,
                                    "request cancelled"},
                      AbandonedCase{"CancelledWithATimeOut", 20000, true, "request cancelled"},
                      AbandonedCase{"ItsOwnTimeOut", 300, false,
                                    "error sending request for url ({url}): operation timed out"},
                      AbandonedCase{"ThePluginsBound", std::nullopt, false,
                                    "error sending request for url ({url}): operation timed out"}),
    [](const auto& info) { return std::string(info.param.name); });

// Spellings of a denied address and of an open one on the same server: what the scope judges is
// what the server gets.
struct SentSpelling {
    // "{v4}" and "{v6}" stand for the two servers' host and port, "{port}" and "{port6}" for
    // their ports
    const char* url;
    // A non-null path also means the fetch must resolve.
    const char* path; // the path the server gets, or nullptr: refused unsent
};

void PrintTo(const SentSpelling& c, std::ostream* os) {
    *os << c.url;
}

class SpellingsSent : public HttpPlugin, public ::testing::WithParamInterface<SentSpelling> {
  protected:
    // A second server, on the IPv6 loopback, so that IPv6 spellings can be checked as well.
    zuvo::test_http::Server six{{.address = "::1"}};

    std::string address(std::string text) const {
        const std::string port = std::to_string(server.port());
        const std::string port6 = std::to_string(six.port());
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"{v4}", "127.0.0.1:" + port},
              {"{v6}", "[::1]:" + port6},
              {"{port}", port},
              {"{port6}", port6}}) {
            // Each search starts again from the front. It still ends, because no replacement text
            // contains a placeholder.
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
                text.replace(at, name.size(), value);
            }
        }
        return text;
    }
};

TEST_P(SpellingsSent, AreJudgedAsTheServerGetsThem) {
    const auto& c = GetParam();
    // Both servers answer any GET path with "served", so a request that got through is visible
    // whichever host it reached.
    for (auto* served : {&server, &six}) {
        served->route("GET", "/*", zuvo::test_http::reply({.status = 200, .body = "served"}));
    }
    // Everything http is allowed except paths starting with /private on either server, spelled in
    // canonical form.
    auto guarded = make_http_plugin(
        {.allow = {"http://*"},
         .deny = {address("http://{v4}/private*"), address("http://{v6}/private*")}});
    const std::string url = address(c.url);
    const auto answer = PendingCall(*guarded, app.handle, "fetch", args_json({.url = url})).get();
    // A refused spelling must not reach either server, not even as an opened connection.
    if (c.path == nullptr) {
        EXPECT_EQ(rejected(answer), "url not allowed on the configured http scope: " + url);
        EXPECT_EQ(server.connections_accepted() + six.connections_accepted(), 0u);
        return;
    }
    const auto fetched = parsed(resolved(answer));
    EXPECT_EQ(string_at(fetched, "body"), "served");
    auto requests = server.requests();
    const auto more = six.requests();
    // The requests of both servers are merged, and exactly one must have arrived in total.
    requests.insert(requests.end(), more.begin(), more.end());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, c.path);
    // Userinfo in the URL must not be turned into an Authorization header.
    EXPECT_FALSE(requests[0].header("authorization")) << "the userinfo went along";
    // "6}" matches both "{v6}" and "{port6}", which marks the URLs aimed at the IPv6 server.
    const bool v6 = std::string_view(c.url).find("6}") != std::string_view::npos;
    EXPECT_EQ(string_at(fetched, "url"), address(v6 ? "http://{v6}" : "http://{v4}") + c.path);
}

// The denied spellings rewrite the loopback host in short, hex, single-number and octal IPv4 forms
// and in zero-padded IPv6 forms. Others rewrite the path with percent-encoded dot segments,
// percent-encoded letters or backslashes. Each must be judged by the address the server would get.
INSTANTIATE_TEST_SUITE_P(
    Table, SpellingsSent,
    ::testing::Values(SentSpelling{"http://127.1:{port}/private", nullptr},
                      SentSpelling{"http://0x7f.1:{port}/private", nullptr},
                      SentSpelling{"http://2130706433:{port}/private", nullptr},
                      SentSpelling{"http://0177.0.0.1:{port}/private", nullptr},
                      SentSpelling{"http://user@{v4}/private", nullptr},
                      SentSpelling{"http://{v4}/x/%2e%2e/private", nullptr},
                      SentSpelling{"http://{v4}/x/.%2E/private", nullptr},
                      SentSpelling{"http://{v4}/%2e/private", nullptr},
                      SentSpelling{"http://{v4}/%70rivate", nullptr},
                      SentSpelling{"http://{v4}/priv%61te", nullptr},
                      SentSpelling{"http://{v4}/x\\..\\private", nullptr},
                      SentSpelling{"http://[0::1]:{port6}/private", nullptr},
                      SentSpelling{"http://[0:0:0:0:0:0:0:1]:{port6}/private", nullptr},
                      SentSpelling{"http://127.1:{port}/open", "/open"},
                      SentSpelling{"http://user:secret@{v4}/open", "/open"},
                      SentSpelling{"http://{v4}/x/%2e%2e/open", "/open"},
                      SentSpelling{"http://{v4}/%6Fpen?%61=1", "/open?a=1"},
                      SentSpelling{"http://[0::1]:{port6}/open", "/open"}));

} // namespace
} // namespace appshell
