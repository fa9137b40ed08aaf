#include "appshell/plugins/http/http_scope.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <memory>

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
        UrlCase{"/just/a/path", nullptr}, UrlCase{"", nullptr},
        UrlCase{"http://bad host/", nullptr}, UrlCase{"https://example.test:443x/y", nullptr},
        UrlCase{"http://12%2e7.0.0.1:8080/a", nullptr},
        UrlCase{"http://a%2eb.test/", "http://a.b.test/"},
        UrlCase{"https://example.test/a/../b?c/../d", "https://example.test/b?c/../d"},
        UrlCase{"https://example.test/../../x/./y/.", "https://example.test/x/y/"},
        UrlCase{"https://example.test/a/..", "https://example.test/"},
        // As the standard reads them: slashes after the scheme are optional, an empty or
        // default port is none, "%2e%2e" is "..".
        UrlCase{"http:///no-host", "http://no-host/"}, UrlCase{"http:relative", "http://relative/"},
        UrlCase{"http://example.test:/x", "http://example.test/x"},
        UrlCase{"https://example.test/a/%2e%2e/b", "https://example.test/b"},
        UrlCase{"http://user@/x", nullptr}, UrlCase{"http://:80/x", nullptr},
        UrlCase{"http://example.test:65536/", nullptr}));

// The address as the HTTP client reads it before it sends it, or "" when it refuses it.
std::string as_the_client_reads(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    char* text = nullptr;
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        return "";
    }
    std::string read(text);
    curl_free(text);
    return read;
}

// The spellings of one address, and what each is judged and sent as.
struct SpellingCase {
    const char* url;
    const char* form;
};

void PrintTo(const SpellingCase& c, std::ostream* os) {
    *os << c.url;
}

class Spellings : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(Spellings, AreReadInTheStandardsOneForm) {
    const auto result = admit_url(web, GetParam().url);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, GetParam().form);
    EXPECT_EQ(admit_url(web, *result), *result) << "the form reads as itself";
    EXPECT_EQ(as_the_client_reads(*result), *result) << "the client sends the form as it stands";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Spellings,
    ::testing::Values(
        // IPv4 in fewer parts, decimal, octal and hexadecimal.
        SpellingCase{"http://127.1/", "http://127.0.0.1/"},
        SpellingCase{"http://127.0.1/", "http://127.0.0.1/"},
        SpellingCase{"http://2130706433/", "http://127.0.0.1/"},
        SpellingCase{"http://0x7f.1/", "http://127.0.0.1/"},
        SpellingCase{"http://0x7F000001/", "http://127.0.0.1/"},
        SpellingCase{"http://0177.0.0.1/", "http://127.0.0.1/"},
        SpellingCase{"http://0177.0x0.00.1/", "http://127.0.0.1/"},
        SpellingCase{"http://127.0.0.1./", "http://127.0.0.1/"},
        SpellingCase{"http://%31%32%37.1/", "http://127.0.0.1/"},
        SpellingCase{"http://\uff11\uff12\uff17.0.0.1/", "http://127.0.0.1/"},
        SpellingCase{"http://0x/", "http://0.0.0.0/"},
        // IPv6 written out, with leading zeros, an IPv4 tail, in capitals.
        SpellingCase{"http://[0::1]/", "http://[::1]/"},
        SpellingCase{"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
        SpellingCase{"http://[0000:0000::0001]/", "http://[::1]/"},
        SpellingCase{"http://[::0.0.0.1]/", "http://[::1]/"},
        SpellingCase{"http://[::FFFF:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
        SpellingCase{"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        SpellingCase{"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
        // Userinfo left out of the host.
        SpellingCase{"https://user@127.0.0.1/", "https://127.0.0.1/"},
        SpellingCase{"https://user:secret@127.0.0.1:8443/x", "https://127.0.0.1:8443/x"},
        SpellingCase{"https://a@b@127.0.0.1/", "https://127.0.0.1/"},
        SpellingCase{"https://127.0.0.1:443@example.test/", "https://example.test/"},
        // Default ports, slashes and backslashes.
        SpellingCase{"http://example.test:80/", "http://example.test/"},
        SpellingCase{"https://example.test:0443/", "https://example.test/"},
        SpellingCase{"http://example.test:0008/", "http://example.test:8/"},
        SpellingCase{"http:\\\\example.test\\a\\b", "http://example.test/a/b"},
        SpellingCase{" http://exa\tmple.test/\n ", "http://example.test/"},
        // Dot segments in every spelling, escapes of unreserved characters.
        SpellingCase{"http://example.test/x/%2e%2e/private", "http://example.test/private"},
        SpellingCase{"http://example.test/x/.%2E/private", "http://example.test/private"},
        SpellingCase{"http://example.test/x/%2E./private", "http://example.test/private"},
        SpellingCase{"http://example.test/%2e/private", "http://example.test/private"},
        SpellingCase{"http://example.test/x\\..\\private", "http://example.test/private"},
        SpellingCase{"http://example.test/%70rivate", "http://example.test/private"},
        SpellingCase{"http://example.test/priv%61te", "http://example.test/private"},
        SpellingCase{"http://example.test/%7e%2D%5f%2E", "http://example.test/~-_."},
        SpellingCase{"http://example.test/a%2fb%3F", "http://example.test/a%2Fb%3F"},
        SpellingCase{"http://example.test/%2e%2e%2e", "http://example.test/..."},
        SpellingCase{"http://example.test/%zz%", "http://example.test/%zz%"},
        SpellingCase{"http://example.test/%6%62?%%36b", "http://example.test/%6%62?%%36b"},
        SpellingCase{"http://example.test/?%61=%62&%2e", "http://example.test/?a=b&."},
        SpellingCase{"http://example.test/x?#", "http://example.test/x"},
        // What the standard encodes.
        SpellingCase{"http://example.test/a b\"c<d>e`f{g}h^i",
                     "http://example.test/a%20b%22c%3Cd%3Ee%60f%7Bg%7Dh%5Ei"},
        SpellingCase{"http://example.test/?a b'\"<>`", "http://example.test/?a%20b%27%22%3C%3E`"},
        SpellingCase{"http://example.test/\u00e9?\u00e9#\u00e9 x",
                     "http://example.test/%C3%A9?%C3%A9#%C3%A9%20x"},
        // Domains: lower case, internationalised ones in punycode.
        SpellingCase{"http://EXAMPLE.test/", "http://example.test/"},
        SpellingCase{"http://B\u00dcCHER.example/", "http://xn--bcher-kva.example/"},
        SpellingCase{"http://xn--BCHER-kva.example/", "http://xn--bcher-kva.example/"},
        SpellingCase{"http://example\u3002test/", "http://example.test/"},
        SpellingCase{"http://\u00df.test/", "http://xn--zca.test/"}));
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

// Every spelling of a denied address is refused, as the standard reads it.
TEST(HttpScope, NoSpellingPassesADenyPattern) {
    HttpScope scope{.allow = {"http://*", "https://*"},
                    .deny = {"http://127.0.0.1*", "http://[::1]*", "https://127.0.0.1*",
                             "https://api.test/private*"}};
    for (const char* url :
         {"http://127.1/", "http://0x7f.1/", "http://2130706433/", "http://0177.0.0.1/",
          "http://[0::1]/", "http://[0:0:0:0:0:0:0:1]/", "https://user@127.0.0.1/",
          "https://api.test/x/%2e%2e/private", "https://api.test/%2e/private",
          "https://api.test/%70rivate", "https://api.test/priv%61te"}) {
        const auto result = admit_url(scope, url);
        ASSERT_FALSE(result) << url << " admitted as " << *result;
        EXPECT_EQ(result.error(),
                  std::string("url not allowed on the configured http scope: ") + url);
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
