/*
 * Checks with_page_policy. The wrapped responder adds one Content-Security-Policy header, built by
 * the given function, to the first response whatever its content type or headers, passes the
 * status and body through unchanged, and never delivers a later response.
 */
#include "appshell/gtk/scheme.hpp"

#include <gtest/gtest.h>

namespace {

using appshell::SchemeResponse;

// The name becomes the test's suffix and is what failure messages print.
struct Answer {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    friend std::ostream& operator<<(std::ostream& out, const Answer& c) { return out << c.name; }
};

class PagePolicy : public ::testing::TestWithParam<Answer> {};

// The web view runs an answer of any type as a worker's script, so every answer carries it.
TEST_P(PagePolicy, GoesOnEveryAnswerOnce) {
    std::vector<SchemeResponse> delivered;
    // Counts calls to the policy builder; it must be 1 even though respond is called twice.
    int built = 0;
    const auto responder = appshell::with_page_policy(
        appshell::SchemeResponder([&](SchemeResponse response) { delivered.push_back(response); }),
        [&] {
            ++built;
            return std::string("default-src 'self'");
        });
    responder.respond({200, GetParam().headers, {'x'}});
    // A second answer to the same request must be neither delivered nor given a policy.
    responder.respond({500, {}, {}});

    auto expected = GetParam().headers;
    // The policy header goes after the existing headers; comparing the whole vector checks that
    // order.
    expected.emplace_back("Content-Security-Policy", "default-src 'self'");
    ASSERT_EQ(delivered.size(), 1u) << "one answer per request";
    EXPECT_EQ(delivered.front().status, 200);
    EXPECT_EQ(delivered.front().headers, expected);
    EXPECT_EQ(delivered.front().body, std::vector<std::uint8_t>{'x'});
    EXPECT_EQ(built, 1) << "the policy is built once, for the answer given";
}

// The cases span text, script, markup, image and byte types, a header holding a type under another
// name, and no headers at all.
INSTANTIATE_TEST_SUITE_P(
    Types, PagePolicy,
    ::testing::Values(Answer{"html", {{"Content-Type", "text/html"}}},
                      Answer{"html_with_charset", {{"Content-Type", "text/html; charset=utf-8"}}},
                      Answer{"script", {{"Content-Type", "text/javascript"}}},
                      Answer{"module_script", {{"Content-Type", "application/javascript"}}},
                      Answer{"plain_text", {{"Content-Type", "text/plain"}}},
                      Answer{"svg", {{"Content-Type", "image/svg+xml"}}},
                      Answer{"xml", {{"Content-Type", "text/xml"}}},
                      Answer{"image", {{"Content-Type", "image/png"}}},
                      Answer{"bytes", {{"Content-Type", "application/octet-stream"}}},
                      Answer{"no_type", {{"X-Other", "text/html"}}}, Answer{"no_headers", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
