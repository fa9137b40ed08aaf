// The ota scheme and the local-storage carry in the real web view under Xvfb. The
// embedded page asks the scheme for forbidden, missing and typed files of an active
// bundle, stores two keys and is then replaced by the bundle, which must find them and
// the embedded page's policy on its own page.
#include "appshell/gtk/application.hpp"
#include "appshell/testing/run_within.hpp"
#include "shell/src/ota/ota_scheme_adapter.hpp"
#include "shell/src/ota/ota_setup.hpp"
#include "shell/src/ota/storage_carry.hpp"
#include "shell/src/ota/tests/shell_window.hpp"
#include "shell/src/ota/tests/test_support.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <map>
#include <thread>

namespace zuvo::ota {
namespace {

namespace json = boost::json;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

constexpr const char* identifier = "test.ota.scheme";

constexpr const char* app_page = R"(<!doctype html>
<html><head><meta charset="utf-8"><script src="/app.js"></script></head><body>app</body></html>)";

// Each probe: [status, content type, body] as the page sees them.
constexpr const char* app_script = R"JS((async function () {
  const probe = async (path, init) => {
    try {
      const r = await fetch("ota://localhost" + path, init);
      return [r.status, r.headers.get("content-type"), await r.text()];
    } catch (e) {
      return ["failed", String(e), ""];
    }
  };
  const paths = ["/", "/index.html?v=2", "/a..b.js", "/assets/..%5Capp.js", "/a\\b.js",
    "//etc/passwd", "/C:/x", "/missing.js", "/assets", "/assets/My%20File.png",
    "/assets/My File.png", "/X.PNG", "/.hidden", "/file.", "/data.qqq"];
  for (const ext of ["htm", "js", "mjs", "css", "json", "map", "txt", "xml", "webmanifest",
      "wasm", "svg", "png", "jpg", "jpeg", "gif", "webp", "ico", "ttf", "otf", "woff",
      "woff2"]) {
    paths.push("/f." + ext);
  }
  const r = {};
  for (const path of paths) r[path] = await probe(path);
  r["POST /f.txt"] = await probe("/f.txt", { method: "POST", body: "ignored" });
  r.policy = await fetch("/index.html").then(x => x.headers.get("content-security-policy"))
    .catch(e => "failed:" + e);
  localStorage.setItem("carry.key", "kept across the switch");
  localStorage.setItem("carry.second", "2");
  await __ZUVO__.invoke("app_report", r);
})();)JS";

constexpr const char* bundle_page = R"(<!doctype html>
<html><head><meta charset="utf-8"><script src="/main.js"></script></head><body>ota</body></html>)";

// First load: reports what it found and changes a key; the reload must keep the change.
// Then the page clears its storage, and the next load must not carry the keys in again.
constexpr const char* bundle_script = R"JS((async function () {
  const read = () => ({ href: location.href, key: localStorage.getItem("carry.key"),
    second: localStorage.getItem("carry.second"),
    marker: localStorage.getItem("zuvo.localStorageCarried") });
  if (!location.search) {
    const found = read();
    const policyOf = path => fetch(path).then(x => x.headers.get("content-security-policy"))
      .catch(e => "failed:" + e);
    found.policy = await policyOf("/index.html");
    found.textPolicy = await policyOf("/f.txt");
    localStorage.setItem("carry.key", "changed on ota");
    await __ZUVO__.invoke("ota_report", found);
    location.replace("/index.html?again");
  } else if (location.search === "?again") {
    const found = read();
    localStorage.clear();
    await __ZUVO__.invoke("ota_again", found);
    location.replace("/index.html?cleared");
  } else {
    await __ZUVO__.invoke("ota_cleared", read());
  }
})();)JS";

struct Observed {
    std::string app_report;
    std::string ota_report;
    std::string ota_again;
    std::string ota_cleared;
    bool snapshot_arrived = false;
    bool timed_out = false;
};

TEST(OtaSchemeGui, ServesTheActiveBundleAndCarriesLocalStorageAcross) {
    TempDir temp;
    ::setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (temp.path() / "cache").c_str(), 1);
    const auto ota = temp.path() / identifier / "ota";
    const auto bundle = ota / "bundles" / "c0ffee";
    write_text(ota / "state.json",
               ota_state_to_json({"c0ffee", std::nullopt, "2.0.0", std::nullopt, "8", "0.9.0"}));
    write_text(bundle / "index.html", bundle_page);
    write_text(bundle / "main.js", bundle_script);
    write_text(bundle / "assets" / "app.js", "js");
    write_text(bundle / "assets" / "My%20File.png", "pct");
    write_text(bundle / "X.PNG", "png");
    write_text(bundle / ".hidden", "h");
    write_text(bundle / "file.", "f");
    write_text(bundle / "data.qqq", "q");
    write_text(bundle / "f.txt", "text");
    // A bundle file on the reserved path is never served in place of the snapshot.
    write_text(bundle / ".zuvo" / "local-storage", "shadow");
    for (const auto* ext :
         {"htm", "js",  "mjs",  "css", "json", "map", "xml", "webmanifest", "wasm", "svg",
          "png", "jpg", "jpeg", "gif", "webp", "ico", "ttf", "otf",         "woff", "woff2"}) {
        write_text(bundle / (std::string("f.") + ext), ext);
    }

    Observed seen;
    appshell::Builder builder;
    builder.plugin(make_storage_carry_plugin());
    builder.register_asynchronous_uri_scheme_protocol("ota", ota_scheme);
    builder.setup([](appshell::App& app) { (void)init_ota_manager(app.handle()); });
    builder.invoke_handler([&seen, ota](appshell::Invocation& invocation,
                                        const appshell::AppHandle& app) {
        const auto& text = std::get<appshell::JsonArgs>(invocation.payload).text;
        invocation.responder.resolve("null");
        if (invocation.command == "app_report") {
            seen.app_report = text;
            // The bundle switch comes once the page's storage has reached the native side.
            std::thread([&seen, ota, app] {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (std::chrono::steady_clock::now() < deadline &&
                       read_text(storage_snapshot_path(ota)).find("carry.second") ==
                           std::string::npos) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                seen.snapshot_arrived = true;
                (void)app.navigate_window(appshell::WindowRef{"main"}, "http://ota.localhost/");
            }).detach();
        } else if (invocation.command == "ota_report") {
            seen.ota_report = text;
        } else if (invocation.command == "ota_again") {
            seen.ota_again = text;
        } else if (invocation.command == "ota_cleared") {
            seen.ota_cleared = text;
            gtk_main_quit();
        }
        return true;
    });
    auto app = builder.build(testing::one_window_context(
        identifier, {{"/index.html", app_page}, {"/app.js", app_script}}));
    ASSERT_TRUE(app) << app.error();
    seen.timed_out = !appshell::testing::run_within(*app, std::chrono::seconds(90));
    ASSERT_FALSE(seen.timed_out) << "app report: " << seen.app_report
                                 << "\nota report: " << seen.ota_report;

    const auto probes = json::parse(seen.app_report).as_object();
    const auto expect = [&](const char* path, int status, const char* type, const char* body) {
        ASSERT_TRUE(probes.contains(path)) << path;
        EXPECT_EQ(probes.at(path), json::array({status, type, body})) << path;
    };
    expect("/", 200, "text/html", bundle_page);
    expect("/index.html?v=2", 200, "text/html", bundle_page);
    expect("/a..b.js", 403, "text/plain", "Forbidden");
    expect("/assets/..%5Capp.js", 403, "text/plain", "Forbidden");
    expect("/a\\b.js", 403, "text/plain", "Forbidden");
    expect("//etc/passwd", 403, "text/plain", "Forbidden");
    expect("/C:/x", 403, "text/plain", "Forbidden");
    expect("/missing.js", 404, "text/plain", "Not Found");
    expect("/assets", 404, "text/plain", "Not Found");
    expect("/assets/My%20File.png", 200, "image/png", "pct");
    expect("/assets/My File.png", 200, "image/png", "pct");
    expect("/X.PNG", 200, "image/png", "png");
    expect("/.hidden", 200, "application/octet-stream", "h");
    expect("/file.", 200, "application/octet-stream", "f");
    expect("/data.qqq", 200, "application/octet-stream", "q");
    expect("POST /f.txt", 200, "text/plain", "text");
    const std::map<std::string, const char*> types{{"htm", "text/html"},
                                                   {"js", "text/javascript"},
                                                   {"mjs", "application/javascript"},
                                                   {"css", "text/css"},
                                                   {"json", "application/json"},
                                                   {"map", "text/plain"},
                                                   {"txt", "text/plain"},
                                                   {"xml", "text/xml"},
                                                   {"webmanifest", "application/manifest+json"},
                                                   {"wasm", "application/wasm"},
                                                   {"svg", "image/svg+xml"},
                                                   {"png", "image/png"},
                                                   {"jpg", "image/jpeg"},
                                                   {"jpeg", "image/jpeg"},
                                                   {"gif", "image/gif"},
                                                   {"webp", "image/webp"},
                                                   {"ico", "image/x-icon"},
                                                   {"ttf", "font/ttf"},
                                                   {"otf", "application/font-sfnt"},
                                                   {"woff", "application/font-woff"},
                                                   {"woff2", "font/woff2"}};
    for (const auto& [ext, type] : types) {
        const auto path = "/f." + ext;
        expect(path.c_str(), 200, type, ext == "txt" ? "text" : ext.c_str());
    }

    ASSERT_TRUE(seen.snapshot_arrived);
    const auto found = json::parse(seen.ota_report).as_object();
    // The bundle's pages are held to the embedded page's own policy, and so are its other
    // files, which the web view would run as a worker's script.
    ASSERT_TRUE(probes.at("policy").is_string()) << probes.at("policy");
    EXPECT_NE(probes.at("policy").as_string().find("default-src 'self' ota:"), std::string::npos);
    EXPECT_EQ(found.at("policy"), probes.at("policy"));
    EXPECT_EQ(found.at("textPolicy"), probes.at("policy"));
    EXPECT_EQ(found.at("href"), "ota://localhost/");
    EXPECT_EQ(found.at("key"), "kept across the switch");
    EXPECT_EQ(found.at("second"), "2");
    EXPECT_EQ(found.at("marker"), "1");
    EXPECT_EQ(json::parse(seen.ota_again).at("key"), "changed on ota")
        << "the snapshot is copied in once";
    const auto cleared = json::parse(seen.ota_cleared).as_object();
    EXPECT_EQ(cleared.at("key"), nullptr) << "a page that cleared its storage keeps it clear";
    EXPECT_EQ(cleared.at("marker"), "1");
}

} // namespace
} // namespace zuvo::ota
