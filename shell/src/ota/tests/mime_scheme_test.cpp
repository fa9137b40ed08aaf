#include "shell/src/ota/mime_table.hpp"
#include "shell/src/ota/ota_scheme.hpp"
#include "shell/src/ota/ota_setup.hpp"
#include "shell/src/ota/tests/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zuvo::ota {
namespace {

using testing::TempDir;
using testing::write_text;

struct MimeCase {
    const char* extension;
    const char* type;
    friend std::ostream& operator<<(std::ostream& out, const MimeCase& c) {
        return out << '"' << c.extension << '"';
    }
};
class MimeTable : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeTable, SendsTheListedTypeIgnoringCase) {
    EXPECT_EQ(mime_type_for_extension(GetParam().extension), GetParam().type);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, MimeTable,
    ::testing::Values(
        MimeCase{"html", "text/html"}, MimeCase{"htm", "text/html"},
        MimeCase{"js", "text/javascript"}, MimeCase{"mjs", "application/javascript"},
        MimeCase{"css", "text/css"}, MimeCase{"json", "application/json"},
        MimeCase{"map", "text/plain"}, MimeCase{"txt", "text/plain"}, MimeCase{"xml", "text/xml"},
        MimeCase{"webmanifest", "application/manifest+json"}, MimeCase{"wasm", "application/wasm"},
        MimeCase{"svg", "image/svg+xml"}, MimeCase{"png", "image/png"},
        MimeCase{"PNG", "image/png"}, MimeCase{"jpg", "image/jpeg"}, MimeCase{"JpEg", "image/jpeg"},
        MimeCase{"gif", "image/gif"}, MimeCase{"webp", "image/webp"},
        MimeCase{"ico", "image/x-icon"}, MimeCase{"ttf", "font/ttf"},
        MimeCase{"otf", "application/font-sfnt"}, MimeCase{"woff", "application/font-woff"},
        MimeCase{"woff2", "font/woff2"}, MimeCase{"pdf", "application/pdf"},
        MimeCase{"qqq", "application/octet-stream"}, MimeCase{"", "application/octet-stream"}));

TEST(PathExtension, FollowsTheLastDotOfTheLastSegment) {
    EXPECT_EQ(path_extension("a/b.c/file.tar.gz"), "gz");
    EXPECT_EQ(path_extension("a.b/LICENSE"), "");
    EXPECT_EQ(path_extension(".hidden"), "");
    EXPECT_EQ(path_extension("file."), "");
    EXPECT_EQ(path_extension(".env.local"), "local");
}

// A manager whose active bundle "ab" holds a few files.
struct SchemeFixture : ::testing::Test {
    TempDir temp;
    appshell::testing::RecordingHandle app = appshell::testing::make_recording_handle(temp.path());
    std::filesystem::path root = temp.path() / "ota" / "bundles" / "ab";
    OtaManager manager{app.handle, OtaState{"ab"}, make_ota_http_client()};
    OtaManager inactive{app.handle, OtaState{}, make_ota_http_client()};

    SchemeFixture() {
        write_text(root / "index.html", "<html>");
        write_text(root / "X.PNG", "png");
        write_text(root / "font.ttf", "ttf");
        write_text(root / ".hidden", "h");
        write_text(root / "file.", "f");
        write_text(root / "data.qqq", "q");
        write_text(root / "assets" / "app.js", "js");
        write_text(root / "assets" / "My%20File.png", "pct");
    }
};

struct SchemeCase {
    const char* uri;
    int status;
    const char* type;
    const char* body;
    friend std::ostream& operator<<(std::ostream& out, const SchemeCase& c) { return out << c.uri; }
};
class SchemeAnswers : public SchemeFixture, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(SchemeAnswers, FromTheActiveBundle) {
    const auto& c = GetParam();
    const auto response = answer_ota_request(c.uri, &manager);
    EXPECT_EQ(response.status, c.status) << c.uri;
    EXPECT_EQ(response.headers, (SchemeHeaders{{"Content-Type", c.type}})) << c.uri;
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), c.body) << c.uri;
}
INSTANTIATE_TEST_SUITE_P(
    Requests, SchemeAnswers,
    ::testing::Values(
        SchemeCase{"http://ota.localhost/", 200, "text/html", "<html>"},
        SchemeCase{"http://ota.localhost", 200, "text/html", "<html>"},
        SchemeCase{"http://ota.localhost/index.html?v=2", 200, "text/html", "<html>"},
        SchemeCase{"http://ota.localhost?v=2", 200, "text/html", "<html>"},
        SchemeCase{"ota://localhost/assets/app.js", 200, "text/javascript", "js"},
        SchemeCase{"http://ota.localhost/X.PNG", 200, "image/png", "png"},
        SchemeCase{"http://ota.localhost/font.ttf", 200, "font/ttf", "ttf"},
        SchemeCase{"http://ota.localhost/.hidden", 200, "application/octet-stream", "h"},
        SchemeCase{"http://ota.localhost/file.", 200, "application/octet-stream", "f"},
        SchemeCase{"http://ota.localhost/data.qqq", 200, "application/octet-stream", "q"},
        SchemeCase{"http://ota.localhost/assets/My%20File.png", 200, "image/png", "pct"},
        SchemeCase{"http://ota.localhost/assets/My File.png", 404, "text/plain", "Not Found"},
        SchemeCase{"http://ota.localhost/assets", 404, "text/plain", "Not Found"},
        SchemeCase{"http://ota.localhost/missing.js", 404, "text/plain", "Not Found"},
        SchemeCase{"http://ota.localhost/a..b.js", 403, "text/plain", "Forbidden"},
        SchemeCase{"http://ota.localhost/assets/../index.html", 403, "text/plain", "Forbidden"},
        SchemeCase{"http://ota.localhost/assets%2F..%2Findex.html", 403, "text/plain", "Forbidden"},
        SchemeCase{"http://ota.localhost/assets\\app.js", 403, "text/plain", "Forbidden"},
        SchemeCase{"http://ota.localhost//etc/passwd", 403, "text/plain", "Forbidden"},
        SchemeCase{"http://ota.localhost/C:/x", 403, "text/plain", "Forbidden"},
        SchemeCase{"http://ota.localhost/c:x", 403, "text/plain", "Forbidden"}));

// Links and pipes planted in the store: none is followed or read, whatever it names.
struct Planted {
    const char* name;
    void (*plant)(const std::filesystem::path& temp, const std::filesystem::path& bundle);
    const char* path;
    friend std::ostream& operator<<(std::ostream& out, const Planted& c) { return out << c.name; }
};
class PlantedInTheStore : public SchemeFixture, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedInTheStore, IsAnsweredNotFound) {
    const auto outside = temp.path() / "outside";
    write_text(outside / "secret.txt", "secret");
    write_text(outside / "index.html", "<html>outside");
    write_text(outside / "ab" / "index.html", "<html>outside");
    GetParam().plant(temp.path(), root);

    const auto response =
        answer_ota_request(std::string("ota://localhost/") + GetParam().path, &manager);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.headers, (SchemeHeaders{{"Content-Type", "text/plain"}}));
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "Not Found");
    EXPECT_FALSE(manager.resolve_bundle_asset(GetParam().path)) << "the start-up step's look";
}
INSTANTIATE_TEST_SUITE_P(
    Rows, PlantedInTheStore,
    ::testing::Values(Planted{"link_to_a_file_outside",
                              [](const auto& temp, const auto& bundle) {
                                  std::filesystem::create_symlink(temp / "outside" / "secret.txt",
                                                                  bundle / "linkout");
                              },
                              "linkout"},
                      Planted{"link_to_a_folder_outside",
                              [](const auto& temp, const auto& bundle) {
                                  std::filesystem::create_directory_symlink(temp / "outside",
                                                                            bundle / "out");
                              },
                              "out/secret.txt"},
                      Planted{"link_to_a_file_inside",
                              [](const auto&, const auto& bundle) {
                                  std::filesystem::create_symlink("index.html",
                                                                  bundle / "alias.html");
                              },
                              "alias.html"},
                      Planted{"bundle_folder_is_a_link",
                              [](const auto& temp, const auto& bundle) {
                                  std::filesystem::remove_all(bundle);
                                  std::filesystem::create_directory_symlink(temp / "outside",
                                                                            bundle);
                              },
                              "index.html"},
                      Planted{"bundles_folder_is_a_link",
                              [](const auto& temp, const auto& bundle) {
                                  std::filesystem::remove_all(bundle.parent_path());
                                  std::filesystem::create_directory_symlink(temp / "outside",
                                                                            bundle.parent_path());
                              },
                              "index.html"},
                      Planted{"pipe",
                              [](const auto&, const auto& bundle) {
                                  ASSERT_EQ(::mkfifo((bundle / "pipe.js").c_str(), 0600), 0);
                              },
                              "pipe.js"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchemeFixture, WithoutAnActiveBundleAllowedPathsAre404AndForbiddenOnes403) {
    EXPECT_EQ(answer_ota_request("http://ota.localhost/", &inactive).status, 404);
    EXPECT_EQ(answer_ota_request("http://ota.localhost/index.html", nullptr).status, 404);
    EXPECT_EQ(answer_ota_request("http://ota.localhost/a/../b", &inactive).status, 403);
    EXPECT_EQ(answer_ota_request("http://ota.localhost/a/../b", nullptr).status, 403);
}

TEST_F(SchemeFixture, AnInvalidActiveHashServesNothing) {
    write_text(temp.path() / "ota" / "bundles" / "xyz" / "index.html", "bad");
    OtaManager invalid{app.handle, OtaState{"xyz"}, make_ota_http_client()};
    EXPECT_EQ(answer_ota_request("http://ota.localhost/", &invalid).status, 404);
}

} // namespace
} // namespace zuvo::ota
