// The fake update server as a program on the test build's fixed ports: the ready line,
// one log line per request, a folder published as a signed bundle, the control socket
// changing offers and faults while it runs, and the self-update check with its release.
#include "appshell/plugins/updater/minisign.hpp"
#include "common/http/client.hpp"
#include "common/util/sha256.hpp"
#include "tools/fake-update-server/fake_update_server_process.hpp"
#include "tools/fake-update-server/signing.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zuvo::fake_update::FakeUpdateServerProcess;

// These bases must match the --port and --release-port values that start() puts before each test's
// options.
constexpr std::string_view bundle_base = "http://127.0.0.1:47805";
constexpr std::string_view release_base = "http://127.0.0.1:47806";
// ZUVO_APP_IDENTIFIER is a string literal, so the paths are built by literal concatenation.
const std::string check_path = "/updates/" ZUVO_APP_IDENTIFIER "/shell-ota/check";
const std::string release_check_path = "/updates/" ZUVO_APP_IDENTIFIER "/shell/windows-x86_64";

struct Got {
    unsigned status = 0;
    std::string body;
};

// One GET with the product's client; an error when no whole answer came in `timeout`.
std::expected<Got, std::string> get(std::string url, std::chrono::milliseconds timeout = 10s) {
    // Each call runs its own io_context until the coroutine ends, so get blocks. Every path
    // through the coroutine assigns result.
    boost::asio::io_context io;
    std::expected<Got, std::string> result = std::unexpected("not run");
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
            // The client timeout is the only bound on an answer that never finishes, and the stall
            // checks rely on it turning into an error.
            auto client = zuvo::http::Client::create({.timeout = timeout});
            zuvo::http::Request request{.method = "GET", .url = url};
            auto response = co_await client->send(std::move(request));
            if (!response) {
                result = std::unexpected(response.error().display());
                co_return;
            }
            // Bodies are read up to 1 << 20 bytes, which is 1 MiB.
            auto body = co_await response->read_all(1 << 20);
            if (!body) {
                result = std::unexpected(body.error().display());
                co_return;
            }
            result = Got{response->status(), std::move(*body)};
        },
        boost::asio::detached);
    io.run();
    return result;
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string name = (fs::temp_directory_path() / "fake-update-XXXXXX").string();
        path = ::mkdtemp(name.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    fs::path write(const fs::path& name, std::string_view text) const {
        // Parent folders are created first, so a name like "bundle/assets/app.js" works in one
        // call.
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
};

class FakeUpdateServerProgram : public ::testing::Test {
  protected:
    TempFolder folder;

    FakeUpdateServerProcess start(std::vector<std::string> options = {}) {
        // The fixed ports go first, so a test's own options follow them. A failed start throws,
        // which fails the test with the process's error text.
        options.insert(options.begin(), {"--port", "47805", "--release-port", "47806"});
        auto process = FakeUpdateServerProcess::start(std::move(options));
        if (!process) {
            throw std::runtime_error(process.error());
        }
        return std::move(*process);
    }

    static boost::json::object check_answer(const std::string& body) {
        // as_object throws if the body is not a JSON object, failing the test.
        return boost::json::parse(body).as_object();
    }
};

TEST_F(FakeUpdateServerProgram, ServesAFolderAsASignedBundleAndLogsEachRequest) {
    folder.write("bundle/index.html", "<html>2</html>");
    folder.write("bundle/assets/app.js", "app()");
    auto server = start({"--dir", (folder.path / "bundle").string(), "--version", "2.0.0"});
    EXPECT_EQ(server.base_url(), bundle_base);
    EXPECT_EQ(server.release_base_url(), release_base);

    const auto check = get(fmt::format("{}{}?jsVersion=1.0.0", bundle_base, check_path));
    ASSERT_TRUE(check) << check.error();
    ASSERT_EQ(check->status, 200u);
    const auto answer = check_answer(check->body);
    // The manifest travels as a string inside the answer. The signature is compared against that
    // exact text before the text is parsed.
    const std::string manifest_text(answer.at("manifest").as_string());
    EXPECT_EQ(answer.at("signature").as_string(), zuvo::fake_update::sign(manifest_text));
    const auto manifest = boost::json::parse(manifest_text).as_object();
    EXPECT_EQ(manifest.at("version").as_string(), "2.0.0");
    const std::string hash(manifest.at("bundleHash").as_string());
    // 16 characters is the length content_hash cuts the digest to.
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(manifest.at("assetsUrl").as_string(), "bundles/" + hash);
    // In path order.
    const auto& assets = manifest.at("assets").as_array();
    ASSERT_EQ(assets.size(), 2u);
    // "assets/app.js" sorts before "index.html", so the page is assets[1], and its hash is the
    // SHA-256 of its content.
    EXPECT_EQ(assets[0].at("path").as_string(), "assets/app.js");
    EXPECT_EQ(assets[1].at("hash").as_string(), zuvo::sha256_hex("<html>2</html>"));

    // A file's URL is the bundle hash followed by the content's SHA-256 with the file's own
    // extension.
    const auto page_path =
        fmt::format("/updates/bundles/{}/{}.html", hash, zuvo::sha256_hex("<html>2</html>"));
    const auto page = get(fmt::format("{}{}", bundle_base, page_path));
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->body, "<html>2</html>");
    // An unknown path still gets an HTTP answer, logged below as 404. Only a transport failure
    // would fail this assert.
    ASSERT_TRUE(get(fmt::format("{}/elsewhere", release_base)));

    // Log lines hold the method, the path without its query and the status; the check is logged
    // without "?jsVersion=1.0.0".
    const std::vector<std::string> expected{"GET " + check_path + " 200",
                                            "GET " + page_path + " 200", "GET /elsewhere 404"};
    // Log lines can arrive after the responses, so the test waits for all three before comparing.
    ASSERT_TRUE(server.wait_for_requests(3, 10s));
    EXPECT_EQ(server.requests(), expected);
    EXPECT_EQ(server.must("requests"), "3");
    EXPECT_EQ(server.must("log"),
              fmt::format("3\n{}\n{}\n{}", expected[0], expected[1], expected[2]));
    // With three entries, "log 2" answers a count of 1 and only the third line, so its argument
    // skips that many entries.
    EXPECT_EQ(server.must("log 2"), "1\n" + expected[2]);
}

TEST_F(FakeUpdateServerProgram, TheControlSocketChangesOfferAndFaultsWhileItRuns) {
    folder.write("one/index.html", "one");
    folder.write("two/index.html", "two");
    auto server = start();
    const auto check_url = fmt::format("{}{}", bundle_base, check_path);
    const auto status_of = [](const std::expected<Got, std::string>& got) {
        return got ? got->status : 0u;
    };
    // status_of maps a failed request to 0, so a missing answer never passes for any HTTP status.
    EXPECT_EQ(status_of(get(check_url)), 204u) << "nothing offered at start";

    // publish answers with the bundle hash. The notes value here takes the rest of the line,
    // spaces included.
    const auto first = server.must("publish " + (folder.path / "one").string() +
                                   " version=3.1.0 notes=Faster and calmer");
    auto offer = get(check_url);
    ASSERT_EQ(status_of(offer), 200u);
    auto manifest = boost::json::parse(check_answer(offer->body).at("manifest").as_string());
    EXPECT_EQ(manifest.at("bundleHash").as_string(), first);
    EXPECT_EQ(manifest.at("version").as_string(), "3.1.0");
    EXPECT_EQ(manifest.at("releaseNotes").as_string(), "Faster and calmer");

    const auto second =
        server.must("publish " + (folder.path / "two").string() + " hash=ab12 assets-url=b/7");
    // A hash given to publish is used as is and echoed back.
    EXPECT_EQ(second, "ab12");
    offer = get(check_url);
    manifest = boost::json::parse(check_answer(offer->body).at("manifest").as_string());
    EXPECT_EQ(manifest.at("assetsUrl").as_string(), "b/7");
    const auto file_url =
        fmt::format("{}/updates/b/7/{}.html", bundle_base, zuvo::sha256_hex("two"));
    // Once assets-url is given, file URLs follow it instead of the bundle hash.
    EXPECT_EQ(get(file_url)->body, "two");

    server.must("fault file index.html status 404");
    EXPECT_EQ(status_of(get(file_url)), 404u);
    // "*" matches every file. "unavailable 1" gives exactly one 503, after which files are served
    // normally again.
    server.must("fault file * unavailable 1");
    EXPECT_EQ(status_of(get(file_url)), 503u);
    EXPECT_EQ(status_of(get(file_url)), 200u);

    server.must("fault check status 500");
    EXPECT_EQ(status_of(get(check_url)), 500u);
    server.must("fault check bad-signature");
    offer = get(check_url);
    const auto answer = check_answer(offer->body);
    // bad-signature keeps the answer's shape, but its signature no longer matches sign() of the
    // manifest it carries.
    EXPECT_NE(answer.at("signature").as_string(),
              zuvo::fake_update::sign(std::string(answer.at("manifest").as_string())));
    server.must("fault check stall");
    // The 500 ms client timeout turns the stalled check into an error.
    EXPECT_FALSE(get(check_url, 500ms)) << "a stalled check never completes";
    // The check fault is cleared first, so the 204 that follows comes from the withdrawn offer.
    server.must("fault check none");
    server.must("withdraw");
    EXPECT_EQ(status_of(get(check_url)), 204u);
    EXPECT_EQ(status_of(get(file_url)), 200u) << "a withdrawn bundle's files stay served";

    for (const auto* refused : {"fault file missing.html status 404", "fault check status 99",
                                "fault release sometimes", "publish /no/such/folder", "explode"}) {
        const auto reply = server.control(refused);
        ASSERT_TRUE(reply) << reply.error();
        // Each refused command is still answered over the socket, with a reply starting "error: ".
        EXPECT_TRUE(reply->starts_with("error: ")) << refused << ": " << *reply;
    }
}

TEST_F(FakeUpdateServerProgram, AnswersTheSelfUpdateCheckWithASignedRelease) {
    const auto release_file = folder.write("release.bin", "the new program");
    auto server = start({"--release", "1.2.0", "--release-file", release_file.string(),
                         "--release-notes", "Quicker start"});
    const auto check_url =
        fmt::format("{}{}?binaryVersion=0.9.0", release_base, release_check_path);
    const auto check = get(check_url);
    ASSERT_TRUE(check) << check.error();
    ASSERT_EQ(check->status, 200u);
    auto release = boost::json::parse(check->body).as_object();
    EXPECT_EQ(release.at("version").as_string(), "1.2.0");
    EXPECT_EQ(release.at("notes").as_string(), "Quicker start");
    const std::string url(release.at("url").as_string());
    EXPECT_EQ(url, fmt::format("{}/releases/1.2.0/zuvo-client", release_base));

    const auto file = get(url);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->body, "the new program");
    using namespace appshell::updater;
    const auto key = decode_public_key(zuvo::fake_update::updater_test_public_key()).value();
    const auto verifies = [&](const std::string& signature_text) {
        const auto signature = decode_signature(signature_text);
        // The signature is verified against the bytes actually downloaded, not the file on disk.
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(file->body.data()),
                              file->body.size());
        return signature && verify_signature_header(key, *signature) &&
               verify_file(key, *signature, bytes);
    };
    EXPECT_TRUE(verifies(std::string(release.at("signature").as_string())));

    server.must("fault release bad-signature");
    release = boost::json::parse(get(check_url)->body).as_object();
    EXPECT_FALSE(verifies(std::string(release.at("signature").as_string())));
    // Each fault replaces the previous one, and "none" brings back the normal 200 answer.
    for (const auto& [fault, status] : std::vector<std::pair<std::string, unsigned>>{
             {"no-update", 204}, {"status 404", 404}, {"status 500", 500}, {"none", 200}}) {
        server.must("fault release " + fault);
        EXPECT_EQ(get(check_url)->status, status) << fault;
    }
    server.must("fault release stall");
    EXPECT_FALSE(get(check_url, 500ms)) << "a stalled check never completes";

    // A release-file fault affects only the download URL, not the check.
    server.must("fault release-file status 404");
    EXPECT_EQ(get(url)->status, 404u);
    // release answers with the new download URL. With no file given, the download body is the
    // generated text naming the version.
    EXPECT_EQ(server.must("release 1.3.0 notes=Later"),
              fmt::format("{}/releases/1.3.0/zuvo-client", release_base));
    // The stall set earlier is still the release fault, so it is cleared before asking again.
    server.must("fault release none");
    server.must("fault release-file none");
    release = boost::json::parse(get(check_url)->body).as_object();
    EXPECT_EQ(release.at("version").as_string(), "1.3.0");
    EXPECT_EQ(get(std::string(release.at("url").as_string()))->body,
              "fake program release 1.3.0\n");

    // A held check is answered once a fault or the offer changes, as the server then
    // stands.
    for (const auto& [change, status] : std::vector<std::pair<std::string, unsigned>>{
             {"fault release no-update", 204}, {"release 1.4.0", 200}}) {
        server.must("fault release hold");
        std::expected<Got, std::string> held = std::unexpected("not answered");
        // A held check is printed at once, with status 0.
        const auto held_line = fmt::format("GET {} 0", release_check_path);
        // The first round already logged a held line, so the wait counts from the lines already
        // present.
        const auto held_before =
            static_cast<std::size_t>(std::ranges::count(server.requests(), held_line));
        // The blocking get runs on its own thread and is joined after the change, so its answer
        // shows the state after the change.
        std::jthread asking([&] { held = get(check_url); });
        // Waiting for the logged line ensures the request is already held when the change is sent;
        // otherwise the change could land first and holding would go untested.
        ASSERT_TRUE(server.wait_for_request(held_line, held_before + 1, 10s)) << change;
        server.must(change);
        asking.join();
        ASSERT_TRUE(held) << change << ": " << held.error();
        EXPECT_EQ(held->status, status) << change;
    }
    // After the second round the release fault is still hold, so it is cleared before the last
    // check reads 1.4.0.
    server.must("fault release none");
    EXPECT_EQ(boost::json::parse(get(check_url)->body).at("version").as_string(), "1.4.0");
}

TEST_F(FakeUpdateServerProgram, QuitRemovesTheControlSocketAndEnds) {
    auto server = start();
    ASSERT_TRUE(fs::exists(server.control_path()));
    // quit answers with empty text, and the socket file is already gone when the reply arrives.
    EXPECT_EQ(server.must("quit"), "");
    EXPECT_FALSE(fs::exists(server.control_path()));
    ASSERT_TRUE(server.wait_for_exit(10s));
    // The ports are free again at once.
    auto again = start();
    EXPECT_EQ(again.base_url(), bundle_base);
}

} // namespace
