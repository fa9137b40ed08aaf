#include "appshell/plugins/http/http_scope.hpp"

#include <gtest/gtest.h>

namespace appshell {
namespace {

const HttpScope web{.allow = {"http://*", "https://*"}};

struct UrlCase {
    const char* url;
    const char* admitted; // the address sent, or nullptr when refused
};

class AdmitUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(AdmitUrl, AdmitsOnlyWebAddressesWithAHost) {
    const auto& c = GetParam();
    auto result = admit_url(web, c.url);
    if (c.admitted == nullptr) {
        ASSERT_FALSE(result) << *result;
        EXPECT_TRUE(result.error().starts_with("url not allowed on the configured http scope: ") ||
                    result.error().starts_with("invalid url: "))
            << result.error();
    } else {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, c.admitted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdmitUrl,
    ::testing::Values(
        UrlCase{"http://127.0.0.1:8080/a?b=1", "http://127.0.0.1:8080/a?b=1"},
        UrlCase{"https://example.test/", "https://example.test/"},
        UrlCase{"HTTPS://Example.TEST/Path", "https://example.test/Path"},
        UrlCase{"https://example.test/a?b#frag", "https://example.test/a?b#frag"},
        UrlCase{"ftp://127.0.0.1/file", nullptr}, UrlCase{"file:///etc/passwd", nullptr},
        UrlCase{"data:text/plain,hello", nullptr}, UrlCase{"javascript:alert(1)", nullptr},
        UrlCase{"http:///no-host", nullptr}, UrlCase{"http:relative", nullptr},
        UrlCase{"/just/a/path", nullptr}, UrlCase{"", nullptr},
        UrlCase{"http://bad host/", nullptr}, UrlCase{"https://example.test:443x/y", nullptr},
        UrlCase{"http://example.test:/x", "http://example.test:/x"},
        UrlCase{"http://12%2e7.0.0.1:8080/a", nullptr},
        UrlCase{"http://a%2eb.test/", "http://a.b.test/"},
        UrlCase{"https://example.test/a/../b?c/../d", "https://example.test/b?c/../d"},
        UrlCase{"https://example.test/../../x/./y/.", "https://example.test/x/y/"},
        UrlCase{"https://example.test/a/..", "https://example.test/"},
        UrlCase{"https://example.test/a/%2e%2e/b", "https://example.test/a/%2e%2e/b"}));

TEST(HttpScope, DenyPatternsWinOverAllowPatterns) {
    HttpScope scope{.allow = {"https://*"}, .deny = {"https://blocked.test/*"}};
    EXPECT_TRUE(admit_url(scope, "https://open.test/x"));
    EXPECT_FALSE(admit_url(scope, "https://blocked.test/x"));
    EXPECT_FALSE(admit_url(scope, "http://open.test/x"));
}

TEST(HttpScope, DotSegmentsDoNotWalkPastADenyPattern) {
    HttpScope scope{.allow = {"https://api.test/*"}, .deny = {"https://api.test/private*"}};
    for (const char* url : {"https://api.test/open/../private/keys",
                            "https://api.test/../private/keys", "https://api.test/./private"}) {
        EXPECT_FALSE(admit_url(scope, url)) << url;
    }
}

TEST(HttpScope, AnEmptyScopeAdmitsNothing) {
    EXPECT_FALSE(admit_url(HttpScope{}, "https://example.test/"));
}

TEST(HttpScope, PatternsMatchTheWholeAddress) {
    HttpScope scope{.allow = {"https://api.test/v?/*"}};
    EXPECT_TRUE(admit_url(scope, "https://api.test/v1/users"));
    EXPECT_FALSE(admit_url(scope, "https://api.test/v10/users"));
    EXPECT_FALSE(admit_url(scope, "https://api.test.evil.test/v1/x"));
}

} // namespace
} // namespace appshell
