/*
 * Tests how embedded files are found and served, using an in-memory asset source. serve_embedded
 * turns a browser path into a file and falls back to the start page when nothing matches.
 * lookup_embedded applies prefix and percent rules to manifest paths. The fake source answers get
 * from a map and gives two shared CSP hashes, plus a page hash for "/about.html", so the policy
 * tests can see which sources are added to script-src. Further cases cover percent_decode on
 * invalid UTF-8 and NUL bytes, and mime_type_for by extension.
 */
#include "appshell/core/embedded_lookup.hpp"

#include <gtest/gtest.h>
#include <map>

namespace {

using appshell::AssetSource;
using appshell::EmbeddedAsset;
using appshell::PagePolicy;

// Keys are full paths with a leading slash; the transparent std::less<> comparator lets find take
// a string_view without building a std::string.
class MapAssets : public AssetSource {
  public:
    explicit MapAssets(std::map<std::string, std::string, std::less<>> files)
        : files_(std::move(files)) {}

    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        const auto found = files_.find(key);
        if (found == files_.end()) {
            return std::nullopt;
        }
        // Copies the stored text into bytes; a missing key gives nullopt, which the cases below
        // expect to end at the start page.
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    void iterate(const std::function<void(std::string_view, std::span<const std::uint8_t>)>&)
        const override {}
    // Every key gets the two shared hashes; only "/about.html" adds its own, and the page test
    // expects it last.
    std::vector<std::string> csp_hashes(std::string_view key) const override {
        std::vector<std::string> sources{"'sha256-A'", "'sha256-B'"};
        if (key == "/about.html") {
            sources.push_back("'sha256-PAGE'");
        }
        return sources;
    }

  private:
    std::map<std::string, std::string, std::less<>> files_;
};

// "/Metadata.json" differs only in case from a key here, the space in "My File.png" exercises
// percent decoding, and "x.TTF" has an upper-case extension.
const MapAssets assets({
    {"/index.html", "start"},
    {"/about.html", "about"},
    {"/docs/index.html", "docs"},
    {"/metadata.json", R"({"version":0})"},
    {"/assets/My File.png", "png"},
    {"/assets/x.TTF", "font"},
});

// The page test expects hashes only in script-src, while the listed style-src keeps
// 'unsafe-inline' and no hashes.
const PagePolicy policy{"default-src 'self'; script-src 'self' ota:; style-src 'self' "
                        "'unsafe-inline'",
                        {"style-src"}};

struct Case {
    const char* path;
    const char* body;
};

std::string body_of(const std::optional<EmbeddedAsset>& asset) {
    return asset ? std::string(asset->bytes.begin(), asset->bytes.end()) : "<none>";
}

class ServeEmbedded : public testing::TestWithParam<Case> {};

TEST_P(ServeEmbedded, FindsTheFirstOfTheFourCandidates) {
    EXPECT_EQ(body_of(appshell::serve_embedded(assets, policy, GetParam().path)), GetParam().body);
}

// "", "/settings" and "/index" fall back to "start"; "/about" reaches "/about.html"; "/docs" and
// "/docs/" reach "/docs/index.html"; "//about.html" loses the doubled slash; "/../index.html"
// still gives "start"; and "/Metadata.json" gives "start" because the lookup is case-sensitive.
INSTANTIATE_TEST_SUITE_P(Paths, ServeEmbedded,
                         testing::Values(Case{"/", "start"}, Case{"", "start"},
                                         Case{"/settings", "start"}, Case{"/index", "start"},
                                         Case{"/about", "about"}, Case{"/docs", "docs"},
                                         Case{"/docs/", "docs"}, Case{"//about.html", "about"},
                                         Case{"/metadata.json", R"({"version":0})"},
                                         Case{"/../index.html", "start"},
                                         Case{"/Metadata.json", "start"}));

class LookupEmbedded : public testing::TestWithParam<Case> {};

TEST_P(LookupEmbedded, AppliesThePrefixAndPercentRules) {
    EXPECT_EQ(body_of(appshell::lookup_embedded(assets, policy, GetParam().path)), GetParam().body);
}

// Manifest paths may lack the leading slash; "%20" decodes to the stored space; "My%2" is an
// incomplete escape that matches no file; and "%ff%fe" decodes to replacement characters, which
// match nothing, so both end at the start page.
INSTANTIATE_TEST_SUITE_P(ManifestPaths, LookupEmbedded,
                         testing::Values(Case{"", "start"}, Case{"about.html", "about"},
                                         Case{"/about.html", "about"}, Case{"about/", "about"},
                                         Case{"assets/My%20File.png", "png"},
                                         Case{"assets/My File.png", "png"},
                                         Case{"assets/My%2", "start"}, Case{"docs/", "docs"},
                                         Case{"%ff%fe", "start"}));

// The hashes are appended to the end of script-src in the order the source gives them, with the
// page's own hash after the shared ones.
TEST(ServeEmbedded, CompletesScriptSrcOfPagesAndLeavesStyleSrc) {
    const auto page = appshell::serve_embedded(assets, policy, "/about");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mime_type, "text/html");
    EXPECT_EQ(page->content_security_policy,
              "default-src 'self'; script-src 'self' ota: 'sha256-A' 'sha256-B' 'sha256-PAGE'; "
              "style-src 'self' 'unsafe-inline'");
}

// A non-HTML file gets its type from the extension and no Content-Security-Policy at all.
TEST(ServeEmbedded, SendsNoPolicyWithOtherFiles) {
    const auto json = appshell::serve_embedded(assets, policy, "/metadata.json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->mime_type, "application/json");
    EXPECT_FALSE(json->content_security_policy);
}

// Only when even "/index.html" is absent does serving give nullopt.
TEST(ServeEmbedded, AnswersNoneOnlyWhenEvenTheStartPageIsMissing) {
    const MapAssets empty({});
    EXPECT_FALSE(appshell::serve_embedded(empty, policy, "/"));
}

struct Decoding {
    std::string text;
    std::string decoded;
};

class PercentDecode : public testing::TestWithParam<Decoding> {};

// "%ff" is not valid UTF-8 and becomes U+FFFD (EF BF BD), while a lone trailing "%" stays literal,
// as "100%" shows.
TEST_P(PercentDecode, ReplacesOnlyInvalidUtf8) {
    EXPECT_EQ(appshell::percent_decode(GetParam().text), GetParam().decoded);
}

using namespace std::string_literals;

// The s suffix is needed because a plain literal would be cut at its first NUL.
INSTANTIATE_TEST_SUITE_P(Texts, PercentDecode,
                         testing::Values(Decoding{"a%20b", "a b"}, Decoding{"%C3%A4", "\xC3\xA4"},
                                         Decoding{"%ff", "\xEF\xBF\xBD"}, Decoding{"100%", "100%"},
                                         // A NUL is UTF-8: it stays, and so does what follows it.
                                         Decoding{"a%00b.js", "a\0b.js"s},
                                         Decoding{"a\0b"s, "a\0b"s},
                                         Decoding{"%00%ff%00", "\0\xEF\xBF\xBD\0"s}));

// The extension is whatever follows the last dot of the final segment, compared
// case-insensitively; a leading dot, a trailing dot, an unknown extension or a dot only in a
// directory name gives application/octet-stream.
TEST(MimeType, ByExtensionIgnoringCase) {
    EXPECT_EQ(appshell::mime_type_for("/X.PNG"), "image/png");
    EXPECT_EQ(appshell::mime_type_for("/assets/x.TTF"), "font/ttf");
    EXPECT_EQ(appshell::mime_type_for("/a.js"), "text/javascript");
    EXPECT_EQ(appshell::mime_type_for("/.hidden"), "application/octet-stream");
    EXPECT_EQ(appshell::mime_type_for("/file."), "application/octet-stream");
    EXPECT_EQ(appshell::mime_type_for("/data.qqq"), "application/octet-stream");
    EXPECT_EQ(appshell::mime_type_for("/dir.d/file"), "application/octet-stream");
}

} // namespace
