#include "appshell/gtk/scheme.hpp"

#include <gtest/gtest.h>

namespace {

using appshell::SchemeResponse;

struct Answer {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    bool gets_policy;
    friend std::ostream& operator<<(std::ostream& out, const Answer& c) { return out << c.name; }
};

class PagePolicy : public ::testing::TestWithParam<Answer> {};

TEST_P(PagePolicy, GoesOnHtmlAnswersOnly) {
    SchemeResponse response{200, GetParam().headers, {}};
    int built = 0;
    appshell::add_page_policy(response, [&] {
        ++built;
        return std::string("default-src 'self'");
    });
    auto expected = GetParam().headers;
    if (GetParam().gets_policy) {
        expected.emplace_back("Content-Security-Policy", "default-src 'self'");
    }
    EXPECT_EQ(response.headers, expected);
    EXPECT_EQ(built, GetParam().gets_policy ? 1 : 0) << "the policy is built for HTML only";
}

INSTANTIATE_TEST_SUITE_P(
    Types, PagePolicy,
    ::testing::Values(
        Answer{"html", {{"Content-Type", "text/html"}}, true},
        Answer{"html_with_charset", {{"Content-Type", "text/html; charset=utf-8"}}, true},
        Answer{"html_in_capitals", {{"content-type", "Text/HTML"}}, true},
        Answer{"html_with_blanks", {{"Content-Type", " text/html ;x=y"}}, true},
        Answer{"script", {{"Content-Type", "text/javascript"}}, false},
        Answer{"plain_text", {{"Content-Type", "text/plain"}}, false},
        Answer{"image", {{"Content-Type", "image/png"}}, false},
        Answer{"html_lookalike", {{"Content-Type", "text/htmlx"}}, false},
        Answer{"no_type", {{"X-Other", "text/html"}}, false}, Answer{"no_headers", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
