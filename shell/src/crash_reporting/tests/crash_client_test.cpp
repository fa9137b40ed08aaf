// The client against the loopback sink: what reaches the service, and what does not.
#include "common/json/reader.hpp"
#include "shell/src/crash_reporting/crash_client.hpp"
#include "tools/crash-sink/crash_sink.hpp"

#include <gtest/gtest.h>
#include <map>

namespace zuvo::crash_reporting {
namespace {

using crash_sink::CrashSink;
using namespace std::chrono_literals;

// A private environment: the tests never read or change the process's own.
struct Environment {
    std::map<std::string, std::string> variables;
    EnvironmentReader reader() const {
        return [this](const char* name) -> const char* {
            const auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        };
    }
};

ClientSettings settings(std::string dsn) {
    return {std::move(dsn), "zuvo@0.9.0", "production"};
}

std::string text_at(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value != nullptr && value->if_string() ? *value->if_string() : "<absent>";
}

TEST(CrashClient, SendsTheFatalErrorAsAnEnvelopeWithTheServicesHeaders) {
    CrashSink sink;
    Environment environment{{{"SENTRY_RELEASE", "other@1.0"}, {"SENTRY_ENVIRONMENT", "staging"}}};
    auto client = CrashClient::create(settings(sink.dsn("pub1ic", "42")), environment.reader());
    ASSERT_TRUE(client->has_address());

    auto sent = client->capture_fatal("OTA manager already initialized");
    ASSERT_TRUE(sent) << sent.error();

    const auto received = sink.received();
    ASSERT_EQ(received.size(), 1u);
    const auto& request = received[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/42/envelope/");
    EXPECT_EQ(request.header("X-Sentry-Auth"), "Sentry sentry_version=7, sentry_key=pub1ic, "
                                               "sentry_client=zuvo-crash-reporting/0.9.0");
    EXPECT_EQ(request.header("Content-Type"), "application/x-sentry-envelope");

    ASSERT_TRUE(request.envelope) << request.envelope.error();
    const auto& envelope = *request.envelope;
    ASSERT_EQ(envelope.items.size(), 1u);
    const auto& item = envelope.items[0];
    EXPECT_EQ(text_at(item.header, "type"), "event");
    ASSERT_NE(item.header.find("length"), nullptr);
    EXPECT_EQ(*item.header.find("length")->if_unsigned(), item.payload.size());

    auto event = json::parse_value(item.payload);
    ASSERT_TRUE(event);
    EXPECT_EQ(text_at(*event, "event_id"), text_at(envelope.header, "event_id"));
    EXPECT_EQ(text_at(*event, "level"), "fatal");
    EXPECT_EQ(text_at(*event, "platform"), "native");
    // Release and environment are fixed, whatever the environment says.
    EXPECT_EQ(text_at(*event, "release"), "zuvo@0.9.0");
    EXPECT_EQ(text_at(*event, "environment"), "production");
    EXPECT_EQ(text_at(*event->find("message"), "formatted"), "OTA manager already initialized");
}

TEST(CrashClient, SendsNoSecretOfItsAddressNorOfItsEnvironment) {
    CrashSink sink;
    const std::string dsn =
        "http://pub1ic:s3cret@127.0.0.1:" + sink.origin().substr(sink.origin().rfind(':') + 1) +
        "/42";
    Environment environment{{{"ACCOUNT_TOKEN", "t0ken-in-env"}}};
    auto client = CrashClient::create(settings(dsn), environment.reader());
    ASSERT_TRUE(client->capture_fatal("boom"));

    const auto received = sink.received();
    ASSERT_EQ(received.size(), 1u);
    std::string everything = received[0].target;
    for (const auto& field : received[0].headers) {
        everything += field.name + ": " + field.value + "\n";
    }
    ASSERT_TRUE(received[0].envelope);
    for (const auto& item : received[0].envelope->items) {
        everything += item.payload;
    }
    EXPECT_EQ(everything.find("s3cret"), std::string::npos) << everything;
    EXPECT_EQ(everything.find("t0ken-in-env"), std::string::npos) << everything;
}

struct WithoutAddress {
    const char* name;
    std::string dsn;
    std::map<std::string, std::string> environment;
    friend void PrintTo(const WithoutAddress& c, std::ostream* out) { *out << c.name; }
};

class ClientWithoutAddress : public ::testing::TestWithParam<WithoutAddress> {};

TEST_P(ClientWithoutAddress, SendsNothing) {
    CrashSink sink;
    Environment environment{GetParam().environment};
    auto client = CrashClient::create(settings(GetParam().dsn), environment.reader());
    EXPECT_FALSE(client->has_address());
    EXPECT_FALSE(client->capture_fatal("boom"));
    EXPECT_TRUE(sink.received().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ClientWithoutAddress,
    ::testing::Values(
        WithoutAddress{"EmptyAndNoVariable", "", {}},
        WithoutAddress{"EmptyAndAnEmptyVariable", "", {{"SENTRY_DSN", ""}}},
        WithoutAddress{"EmptyAndAVariableThatDoesNotParse", "", {{"SENTRY_DSN", "not an address"}}},
        WithoutAddress{"NotAnAddress", "https://example.com/no-key", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrashClient, WithoutAnAddressReadsTheVariableOnceMore) {
    CrashSink sink;
    Environment environment{{{"SENTRY_DSN", sink.dsn("late", "9")}}};
    auto client = CrashClient::create(settings(""), environment.reader());
    ASSERT_TRUE(client->has_address());
    ASSERT_TRUE(client->capture_fatal("boom"));
    ASSERT_EQ(sink.received().size(), 1u);
    EXPECT_EQ(sink.received()[0].target, "/api/9/envelope/");
}

struct ProxyCase {
    const char* name;
    const char* variable;
    const char* scheme;
    const char* method;
    const char* target;
    friend void PrintTo(const ProxyCase& c, std::ostream* out) { *out << c.name; }
};

class CrashClientProxy : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(CrashClientProxy, EventGoesThroughTheProxyOfTheVariables) {
    // The sink plays the proxy; the service's host is never looked up.
    CrashSink proxy;
    Environment environment{{{GetParam().variable, proxy.origin()}}};
    auto client =
        CrashClient::create(settings(std::string(GetParam().scheme) + "://key@crash.invalid/5"),
                            environment.reader(), 1s);
    (void)client->capture_fatal("boom");
    const auto received = proxy.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, GetParam().method);
    EXPECT_EQ(received[0].target, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(Variables, CrashClientProxy,
                         ::testing::Values(ProxyCase{"UpperCaseHttp", "HTTP_PROXY", "http", "POST",
                                                     "http://crash.invalid/api/5/envelope/"},
                                           ProxyCase{"LowerCaseHttp", "http_proxy", "http", "POST",
                                                     "http://crash.invalid/api/5/envelope/"},
                                           // Encrypted traffic asks the proxy for a tunnel first.
                                           ProxyCase{"UpperCaseHttps", "HTTPS_PROXY", "https",
                                                     "CONNECT", "crash.invalid:443"},
                                           ProxyCase{"HttpsFallsBackToTheHttpProxy", "HTTP_PROXY",
                                                     "https", "CONNECT", "crash.invalid:443"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrashClient, ServiceThatNeverAnswersCostsNoMoreThanTheBound) {
    CrashSink sink(CrashSink::Mode::stall);
    auto client = CrashClient::create(settings(sink.dsn()), Environment{}.reader(), 300ms);
    const auto started = std::chrono::steady_clock::now();
    auto sent = client->capture_fatal("boom");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(sent);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 10s);
    EXPECT_EQ(sink.received().size(), 1u);
}

TEST(CrashClient, UnreachableServiceIsAnErrorAndNoWait) {
    std::string dsn;
    {
        CrashSink gone;
        dsn = gone.dsn();
    }
    auto client = CrashClient::create(settings(dsn), Environment{}.reader(), 5s);
    auto sent = client->capture_fatal("boom");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().find("key"), std::string::npos) << sent.error();
}

TEST(CrashClient, ACaptureAfterOneThatTimedOutStillSends) {
    CrashSink stalled(CrashSink::Mode::stall);
    auto first = CrashClient::create(settings(stalled.dsn()), Environment{}.reader(), 200ms);
    EXPECT_FALSE(first->capture_fatal("one"));
    EXPECT_FALSE(first->capture_fatal("two"));
    EXPECT_TRUE(stalled.wait_for(2, 5s));
}

} // namespace
} // namespace zuvo::crash_reporting
