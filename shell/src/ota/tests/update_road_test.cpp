// The whole road against a loopback update server: check, download with reuse,
// activate, and the scheme serving the new files.
#include "common/util/base64.hpp"
#include "common/util/sha256.hpp"
#include "shell/src/ota/ota_scheme.hpp"
#include "shell/src/ota/ota_setup.hpp"
#include "shell/src/ota/tests/test_support.hpp"
#include "tools/http-server/server.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>

namespace zuvo::ota {
namespace {

using testing::run_task;
using testing::TempDir;

// The test build's signing key (its public half is the test build's verification key).
constexpr const char* test_seed = "10KBLykVV9/5LwqxJ4HUbIO6m25reIsIVLOPNA/71/Y=";
constexpr const char* test_public_key = "VJJfs7lnz41jKulLpuPuyAmywfXnT/buWM932WMOdhk=";

std::string sign(std::string_view message) {
    const auto seed = *base64_decode(test_seed);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    EVP_DigestSign(context.get(), signature.data(), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return base64_encode(signature);
}

std::string json_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

test_http::Response response_of(std::string body) {
    test_http::Response response;
    response.body = std::move(body);
    return response;
}

TEST(UpdateRoad, CheckDownloadActivateServe) {
    TempDir temp;
    auto app = appshell::testing::make_recording_handle(temp.path());
    const std::string index = "<html>new</html>";
    const std::string script = "console.log(1)";
    const std::string logo = "png bytes";
    app.app->set_embedded_assets({{"logo.png", {{logo.begin(), logo.end()}, "image/png", {}}}});

    test_http::Server server;
    const auto manifest = R"({"version":"2.0.0","bundleHash":"abc123","assetsUrl":"b/1","assets":[)"
                          R"({"path":"index.html","hash":")" +
                          sha256_hex(index) + R"("},{"path":"assets/app.js","hash":")" +
                          sha256_hex(script) + R"("},{"path":"assets/copy.js","hash":")" +
                          sha256_hex(script) + R"("},{"path":"logo.png","hash":")" +
                          sha256_hex(logo) + R"("}],"createdAt":"2026-12-15"})";
    const auto answer = "{\"manifest\":" + json_quoted(manifest) +
                        ",\"signature\":" + json_quoted(sign(manifest)) + "}";
    server.route("GET", "/updates/test.app/shell-ota/check", test_http::reply(response_of(answer)));
    server.route("GET", "/updates/b/1/" + sha256_hex(index) + ".html",
                 test_http::reply(response_of(index)));
    server.route("GET", "/updates/b/1/" + sha256_hex(script) + ".js",
                 test_http::reply(response_of(script)));

    auto manager = std::make_shared<OtaManager>(
        app.handle, OtaState{}, make_ota_http_client(),
        OtaSettings{server.url(""), "test.app", "shell-ota", test_public_key});
    const auto status = run_task(manager->check_update("1.4.2"));
    ASSERT_TRUE(status) << status.error();
    EXPECT_TRUE(status->has_update);
    EXPECT_EQ(server.requests().at(0).query,
              "jsVersion=1.4.2&binaryVersion=0.9.0&currentBundleHash=&runtimeVersion=8&os=windows");

    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_TRUE(downloaded) << downloaded.error();
    // One check, one request per distinct digest not at hand (the logo is compiled in).
    EXPECT_EQ(server.request_count(), 3u);

    // A second run takes every file from the earlier copy.
    ASSERT_TRUE(run_task(manager->download_pending_bundle()));
    EXPECT_EQ(server.request_count(), 3u);

    ASSERT_TRUE(run_task(manager->activate_pending()));
    const auto page = answer_ota_request("http://ota.localhost/", manager.get());
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(std::string(page.body.begin(), page.body.end()), index);
    const auto copy = answer_ota_request("http://ota.localhost/assets/copy.js", manager.get());
    EXPECT_EQ(std::string(copy.body.begin(), copy.body.end()), script);
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "ota" / "bundles" / ".downloading-abc123"));
}

} // namespace
} // namespace zuvo::ota
