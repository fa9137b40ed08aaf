// The whole road against the fake update server: check, download with reuse,
// activate, and the scheme serving the new files.
#include "shell/src/ota/ota_scheme.hpp"
#include "shell/src/ota/tests/update_fixture.hpp"

namespace zuvo::ota {
namespace {

using namespace testing;

// Turns the response bytes into text so the body can be compared with a string.
std::string body_of(const SchemeResponse& response) {
    return {response.body.begin(), response.body.end()};
}

TEST_F(UpdateFixture, CheckDownloadActivateServe) {
    const Bundle bundle{.version = "2.0.0",
                        .bundle_hash = "abc123",
                        .assets_url = "b/1",
                        .files = {{"index.html", "<html>new</html>"},
                                  {"assets/app.js", "console.log(1)"},
                                  {"assets/copy.js", "console.log(1)"},
                                  {"logo.png", "png bytes"}},
                        .release_notes = "faster"};
    // logo.png is compiled into the app with the same bytes as the bundle's copy, so the download
    // takes it from there and never requests it, as checked below.
    app.app->set_embedded_assets(
        {{"logo.png", {bytes_of(bundle.files[3].bytes), "image/png", {}}}});
    // Bundle "aa" plays the active bundle: it is served until activation and deleted after it.
    write_text(this->bundle("aa") / "index.html", "<html>old</html>");
    server.publish(bundle);

    auto manager = make(OtaState{"aa", std::nullopt, "1.0.0", std::nullopt, "8", "0.9.0"});
    // The request sends jsVersion=1.0.0, not 1.4.2, because check_update prefers the active
    // version from the state over its argument.
    const auto status = run_task(manager->check_update("1.4.2"));
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(*status, (OtaStatus{true, false, "1.0.0", "aa", "2.0.0", "abc123", "faster"}));
    EXPECT_EQ(
        server.requests().at(0).query,
        "jsVersion=1.0.0&binaryVersion=0.9.0&currentBundleHash=aa&runtimeVersion=8&os=windows");

    ASSERT_TRUE(run_task(manager->download_pending_bundle()));
    // One request per digest not at hand: the logo is compiled in, the copy repeats app.js.
    EXPECT_EQ(server.file_requests(bundle.files[0].digest()), 1u);
    EXPECT_EQ(server.file_requests(bundle.files[1].digest()), 1u);
    EXPECT_EQ(server.file_requests(bundle.files[3].digest()), 0u);
    // Request 0 was the check, so request 1 is the first file fetch: the assets address from the
    // manifest, then the digest, then the extension of index.html.
    EXPECT_EQ(server.requests().at(1).path, "/updates/b/1/" + bundle.files[0].digest() + ".html");
    EXPECT_TRUE(run_task(manager->get_status()).has_pending);

    // A second run takes every file from the earlier copy.
    const auto requests = server.requests().size();
    // The same pending bundle is downloaded again, and the request count must not grow from the
    // figure taken just before.
    ASSERT_TRUE(run_task(manager->download_pending_bundle()));
    EXPECT_EQ(server.requests().size(), requests);
    // The staging folder is gone once the bundle is in place.
    EXPECT_FALSE(std::filesystem::exists(ota / "bundles" / ".downloading-abc123"));

    // Before activation the scheme still serves the old bundle.
    EXPECT_EQ(body_of(answer_ota_request("http://ota.localhost/", manager.get())),
              "<html>old</html>");
    ASSERT_TRUE(run_task(manager->activate_pending()));
    const auto page = answer_ota_request("http://ota.localhost/", manager.get());
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(body_of(page), "<html>new</html>");
    EXPECT_EQ(body_of(answer_ota_request("http://ota.localhost/assets/copy.js", manager.get())),
              "console.log(1)");
    // The logo comes from the bundle's folder, and its Content-Type is still image/png.
    const auto logo = answer_ota_request("http://ota.localhost/logo.png", manager.get());
    EXPECT_EQ(logo.headers, (SchemeHeaders{{"Content-Type", "image/png"}}));
    EXPECT_EQ(body_of(logo), "png bytes");
    // Activation deletes the folder of the bundle it replaced.
    EXPECT_FALSE(std::filesystem::exists(this->bundle("aa")));

    // The saved state names abc123 at version 2.0.0 with no pending bundle.
    const auto state = read_text(ota / "state.json");
    EXPECT_EQ(state,
              ota_state_to_json({"abc123", std::nullopt, "2.0.0", std::nullopt, "8", "0.9.0"}));
}

// A file is fetched by its digest and the extension of its path's last component.
TEST_F(UpdateFixture, FilesAreFetchedByDigestAndExtension) {
    // The names cover the cases of the extension rule: none at all (LICENSE), a leading-dot name
    // (.env gives ""), several dots (.tar.gz gives .gz), kept case (.PNG), a trailing dot (gives
    // "."), and a dot only in a folder name (dir.v2/README gives ""). These match
    // std::filesystem::path::extension.
    const Bundle bundle{.version = "2.0.0",
                        .bundle_hash = "ab",
                        .assets_url = "b/2",
                        .files = {{"assets/fonts/Inter.ttf", "font"},
                                  {"LICENSE", "license"},
                                  {".env", "env"},
                                  {"archive.tar.gz", "archive"},
                                  {"logo.PNG", "logo"},
                                  {"file.", "dot"},
                                  {"dir.v2/README", "readme"}}};
    server.publish(bundle);
    auto manager = make();
    ASSERT_TRUE(run_task(manager->check_update("1.0.0")));
    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_TRUE(downloaded) << downloaded.error();

    const std::vector<std::string> extensions{".ttf", "", "", ".gz", ".PNG", ".", ""};
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < bundle.files.size(); ++i) {
        expected.push_back("/updates/b/2/" + bundle.files[i].digest() + extensions[i]);
    }
    std::vector<std::string> fetched;
    for (const auto& request : server.requests()) {
        // Every request except the check is a file fetch, and each must be a plain GET with no
        // query.
        if (request.path != server.check_path()) {
            fetched.push_back(request.path);
            EXPECT_EQ(request.query, "");
            EXPECT_EQ(request.method, "GET");
        }
    }
    // Comparing whole vectors also checks that files are fetched in manifest order.
    EXPECT_EQ(fetched, expected);
    EXPECT_EQ(read_text(this->bundle("ab") / "dir.v2" / "README"), "readme");
}

// A newer bundle that differs from the active one in one file: every other file is
// copied from the active bundle, so the update costs one request.
TEST_F(UpdateFixture, AnUpdateChangingOneFileFetchesOnlyThatFile) {
    Bundle first{.version = "1.0.0",
                 .bundle_hash = "b1",
                 .assets_url = "b/1",
                 .files = {{"index.html", "<html>1</html>"},
                           {"assets/app.js", "app(1)"},
                           {"assets/vendor.js", "vendor()"},
                           {"assets/font.ttf", "font"}}};
    server.publish(first);
    auto manager = make();
    ASSERT_TRUE(run_task(manager->check_update("0.9.0")));
    ASSERT_TRUE(run_task(manager->download_pending_bundle()));
    // b1 is now active, so the next download can copy from it.
    ASSERT_TRUE(run_task(manager->activate_pending()));

    Bundle second = first;
    second.version = "1.1.0";
    second.bundle_hash = "b2";
    second.assets_url = "b/2";
    // Only app.js changes, so its digest is the only one not already held by b1.
    second.files[1].bytes = "app(2)";
    server.publish(second);
    ASSERT_TRUE(run_task(manager->check_update("0.9.0")));
    const auto requests_before = server.requests().size();
    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_TRUE(downloaded) << downloaded.error();

    const auto requests = server.requests();
    // requests_before was taken after the check, so exactly one more request means only the
    // changed app.js was fetched.
    ASSERT_EQ(requests.size(), requests_before + 1);
    EXPECT_EQ(requests.back().path, "/updates/b/2/" + second.files[1].digest() + ".js");
    for (const auto& file : second.files) {
        EXPECT_EQ(read_text(bundle("b2") / file.path), file.bytes) << file.path;
    }
    // Five entries: index.html, the assets folder, and its three files. tree_of lists folders as
    // entries too.
    EXPECT_EQ(tree_of(bundle("b1")).size(), 5u) << "the active bundle is left as it was";
}

// An offer of the very bundle that is active is recorded as pending without touching
// the folder the window is served from; activating it then only moves the version.
TEST_F(UpdateFixture, AnOfferOfTheActiveBundleLeavesItsFolderAsItIs) {
    write_text(bundle("aa") / "index.html", "<html>1</html>");
    // only-here.js is not in the offer, while the offer's new.js is not on disk. An unchanged tree
    // later proves that nothing was added to or removed from the served folder.
    write_text(bundle("aa") / "assets" / "only-here.js", "kept()");
    const auto active_tree = tree_of(bundle("aa"));
    server.publish({.version = "1.0.1",
                    .bundle_hash = "aa",
                    .assets_url = "b/aa",
                    .files = {{"index.html", "<html>1</html>"}, {"new.js", "new()"}}});
    auto manager = make(OtaState{"aa", std::nullopt, "1.0.0", std::nullopt, "8", "0.9.0"});
    ASSERT_TRUE(run_task(manager->check_update("1.0.0")));

    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_TRUE(downloaded) << downloaded.error();
    EXPECT_EQ(tree_of(bundle("aa")), active_tree);
    EXPECT_FALSE(std::filesystem::exists(ota / "bundles" / ".downloading-aa"));
    const auto pending = run_task(OtaManagerTestAccess::state(*manager));
    // The pending hash equals the active one, and only the version differs.
    EXPECT_EQ(pending, (OtaState{"aa", "aa", "1.0.0", "1.0.1", "8", "0.9.0"}));
    EXPECT_EQ(read_text(ota / "state.json"), ota_state_to_json(pending));

    ASSERT_TRUE(run_task(manager->activate_pending()));
    // Activation keeps hash "aa", moves the version to 1.0.1, and clears the pending fields.
    EXPECT_EQ(run_task(OtaManagerTestAccess::state(*manager)),
              (OtaState{"aa", std::nullopt, "1.0.1", std::nullopt, "8", "0.9.0"}));
    EXPECT_EQ(tree_of(bundle("aa")), active_tree);
}

} // namespace
} // namespace zuvo::ota
