/*
 * Checks the compiled-in asset table and the AssetProvider over it. Keys must be sorted and exact,
 * and every entry must decompress. Script digests must come back as CSP sources. No file may ship
 * without something that refers to it. The application scheme must serve the start page for any
 * route, with a completed policy. Two helpers build CSP hash sources and Brotli streams for these
 * checks.
 */
#include "appshell/core/embedded_lookup.hpp"
#include "common/util/base64.hpp"
#include "common/util/sha256.hpp"
#include "shell/config/asset_provider.hpp"
#include "shell/config/context.hpp"

#include <algorithm>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using zuvo::shell::config::AssetProvider;
using zuvo::shell::config::embedded_table;

// Builds a CSP hash source: a 32-byte SHA-256 digest is 44 base64 characters, and wrapping it as
// 'sha256-…' gives 53 characters in all.
std::string sha256_source(const std::vector<std::uint8_t>& bytes) {
    const auto digest = zuvo::sha256(std::span<const std::uint8_t>(bytes));
    return "'sha256-" + zuvo::base64_encode(digest) + "'";
}

std::string compress(std::string_view text) {
    // The buffer is Brotli's worst-case bound plus spare room; size goes in as the capacity and
    // comes back as the bytes written, and the string is cut to that length afterwards.
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 64, '\0');
    std::size_t size = out.size();
    // Quality 5 with the default window; a failed compression is recorded by the test, but the
    // function still returns its buffer.
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

TEST(EmbeddedTable, IsSortedAndHoldsTheStartPage) {
    const auto& entries = embedded_table().entries;
    ASSERT_FALSE(entries.empty());
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // Strictly increasing, so the table also holds no duplicate keys.
        EXPECT_LT(entries[i - 1].key, entries[i].key);
    }
    EXPECT_TRUE(AssetProvider(embedded_table()).get("/index.html"));
}

TEST(EmbeddedTable, EveryEntryDecompresses) {
    const AssetProvider provider(embedded_table());
    // iterate yields each stored entry; get must succeed for every key, which is what
    // decompression of that entry means here.
    provider.iterate([&](std::string_view key, std::span<const std::uint8_t> stored) {
        EXPECT_FALSE(stored.empty()) << key;
        EXPECT_TRUE(provider.get(key)) << key;
    });
}

TEST(EmbeddedTable, GlobalSourcesAreTheDigestsOfTheScriptFiles) {
    const AssetProvider provider(embedded_table());
    std::vector<std::string> digests;
    provider.iterate([&](std::string_view key, std::span<const std::uint8_t>) {
        if (key.ends_with(".js")) {
            digests.push_back(sha256_source(*provider.get(key)));
        }
    });
    ASSERT_FALSE(digests.empty());
    // The same list, in table order, is expected for the start page and for a page that does not
    // exist, so the hashes are not tied to a page.
    EXPECT_EQ(provider.csp_hashes("/index.html"), digests);
    EXPECT_EQ(provider.csp_hashes("/no-such-page.html"), digests);
    for (const auto& source : digests) {
        EXPECT_EQ(source.size(), 53u) << source;
    }
}

// Nothing is shipped that nothing can load: every file is named by the start page, a
// style sheet or a script. The start page itself is the window's address, and the
// bundler's record stays in the table as its own entry.
TEST(EmbeddedTable, EveryFileIsReferencedByThePageItsStylesOrItsScripts) {
    const AssetProvider provider(embedded_table());
    std::vector<std::string> referrers;
    std::vector<std::string> keys;
    provider.iterate([&](std::string_view key, std::span<const std::uint8_t>) {
        keys.emplace_back(key);
        // Only page, style and script text can name other files; contains() then looks for the key
        // with its leading slash.
        if (key.ends_with(".html") || key.ends_with(".css") || key.ends_with(".js")) {
            const auto text = *provider.get(key);
            referrers.emplace_back(text.begin(), text.end());
        }
    });
    for (const auto& key : keys) {
        if (key == "/index.html" || key == "/metadata.json") {
            continue;
        }
        const bool referenced = std::ranges::any_of(
            referrers, [&](const std::string& text) { return text.contains(key); });
        EXPECT_TRUE(referenced) << key << " is shipped, but nothing refers to it";
    }
}

TEST(AssetProvider, FindsOnlyExactKeys) {
    const AssetProvider provider(embedded_table());
    // No normalisation: a missing leading slash, a different case, a trailing space or the empty
    // key all miss.
    EXPECT_FALSE(provider.get("index.html"));
    EXPECT_FALSE(provider.get("/INDEX.html"));
    EXPECT_FALSE(provider.get("/index.html "));
    EXPECT_FALSE(provider.get(""));
}

TEST(Decompress, RefusesDamagedAndTruncatedStreams) {
    const std::string text(20000, 'z');
    // 20000 repeated bytes plus a marker; dropping the stream's last two bytes must make
    // decompression fail, as must non-Brotli text and empty input.
    const std::string stream = compress(text + "end");
    const auto whole = zuvo::shell::config::decompress(stream);
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::string(whole->begin(), whole->end()), text + "end");
    EXPECT_FALSE(zuvo::shell::config::decompress(stream.substr(0, stream.size() - 2)));
    EXPECT_FALSE(zuvo::shell::config::decompress("not brotli at all, surely"));
    EXPECT_FALSE(zuvo::shell::config::decompress(""));
}

TEST(ApplicationScheme, ServesTheStartPageWithTheCompletedPolicy) {
    const AssetProvider provider(embedded_table());
    const appshell::PagePolicy policy{std::string(zuvo::shell::config::content_security_policy),
                                      {"style-src"}};
    // Every route, with or without a trailing slash or extension, must get the start page's own
    // bytes.
    for (const auto* path : {"/", "/settings", "/index", "/some/route/"}) {
        const auto page = appshell::serve_embedded(provider, policy, path);
        ASSERT_TRUE(page) << path;
        EXPECT_EQ(page->bytes, *provider.get("/index.html")) << path;
        EXPECT_EQ(page->mime_type, "text/html");
        ASSERT_TRUE(page->content_security_policy);
        // The expected script-src is the base list with each script hash appended in csp_hashes
        // order; style-src, named in the policy's second field, must stay as written.
        std::string script_src = "script-src 'self' ota:";
        for (const auto& source : provider.csp_hashes("/index.html")) {
            script_src += " " + source;
        }
        EXPECT_NE(page->content_security_policy->find(script_src + ";"), std::string::npos);
        EXPECT_NE(page->content_security_policy->find("; style-src 'self' 'unsafe-inline' ota:;"),
                  std::string::npos);
    }
}

} // namespace
