// The real web view under Xvfb: a page served by the application scheme reaches
// the command handler through the bridge, receives an event, is held to its
// policy, and a navigation to the mapped origin reaches the custom scheme, whose
// page is held to the same policy.
#include "appshell/core/task_runtime.hpp"
#include "appshell/gtk/application.hpp"
#include "appshell/gtk/main_thread.hpp"
#include "appshell/testing/memory_assets.hpp"
#include "appshell/testing/run_within.hpp"

#include <boost/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <map>
#include <thread>

namespace {

namespace json = boost::json;
using namespace appshell;

// The inline script sets window.inlineRan, and the test expects it to stay false because the
// policy must block it; the inline <style> must still apply, and its pure-green background is what
// count_green_pixels looks for on screen.
constexpr const char* page = R"(<!doctype html>
<html><head><meta charset="utf-8">
<style>html,body{margin:0;height:100%;background:#00ff00}</style>
<script>window.inlineRan = true;</script>
<script defer src="/app.js"></script>
</head><body><div id="marker">BRIDGE</div></body></html>)";

// Runs its checks one after another and collects the results in r. The last step sends r through
// the "report" command, which starts the screenshot and the navigation to the mapped origin, so
// every check must come before it. The direct postMessage calls skip Z.invoke, so they test how
// the bridge handles malformed calls and calls without its own token. The second listener is
// removed at once by calling what listen returns; the first one removes itself after the first
// event.
constexpr const char* app_js = R"JS((async function () {
  const Z = window.__ZUVO__;
  const r = {};
  r.isShell = Z.isShell; r.os = Z.platform.os; r.family = Z.platform.family;
  r.arch = Z.platform.arch;
  r.inlineRan = !!window.inlineRan;
  r.background = getComputedStyle(document.body).backgroundColor;
  r.version = await Z.invoke("vpn_get_app_version");
  r.task = await Z.invoke("slow_task", { value: 41 });
  r.unknown = await Z.invoke("nope").catch(e => "rejected:" + e);
  r.acl = await Z.invoke("plugin:log|log", {}).catch(e => "rejected:" + e);
  r.notObject = await webkit.messageHandlers.zuvo.postMessage("junk");
  r.noName = await webkit.messageHandlers.zuvo.postMessage({ cmd: 5, args: "{}" });
  r.noArgs = await webkit.messageHandlers.zuvo.postMessage({ cmd: "x" });
  r.noToken = await webkit.messageHandlers.zuvo.postMessage(
    { cmd: "vpn_get_app_version", args: "{}", page: location.href });
  r.bytes = await Z.invoke("count_bytes", new Uint8Array([1, 2, 3, 250]));
  r.huge = await Z.invoke("count_bytes", { s: "x".repeat(17 * 1024 * 1024) })
    .catch(e => "rejected:" + e);
  r.cyclic = await (() => { const o = {}; o.o = o; return Z.invoke("x", o); })()
    .catch(e => "rejected");
  const got = new Promise(resolve => {
    const unlisten = Z.listen("test-event", p => { unlisten(); resolve(p); });
  });
  Z.listen("test-event", () => {}) ();
  await Z.invoke("emit_test_event");
  r.event = await got;
  r.size = [innerWidth, innerHeight];
  r.otaFetch = await fetch("ota://localhost/hello.txt").then(x => x.text())
    .catch(e => "failed:" + e);
  r.policy = await fetch("/index.html").then(x => x.headers.get("content-security-policy"))
    .catch(e => "failed:" + e);
  r.otaImage = await new Promise(resolve => {
    const image = new Image();
    image.onload = () => resolve(image.width);
    image.onerror = () => resolve("failed");
    image.src = "ota://localhost/pixel.png";
  });
  r.otaFont = await new FontFace("OtaFont", "url(ota://localhost/font.ttf)").load()
    .then(() => "loaded").catch(e => "failed:" + e);
  await Z.invoke("report", r);
})();)JS";

// Filled in by the command handler, the scheme handler and a detached thread, and read only after
// run_within returns.
struct Observed {
    std::string report;
    std::string ota_report;
    std::string ota_request_uri;
    std::uint64_t green_pixels = 0;
    bool timed_out = false;
};

// The window is 450 x 715 and cannot be resized, so the page's size must equal it (see the check
// on "size"). It starts hidden, and setup shows it.
ShellContext test_context() {
    ShellContext context;
    context.configuration.identifier = "test.appshell.bridge";
    WindowSettings window;
    window.label = "main";
    window.url = "index.html";
    window.width = 450;
    window.height = 715;
    window.min_width = 450;
    window.min_height = 715;
    window.resizable = false;
    window.decorations = false;
    window.transparent = true;
    window.visible = false;
    window.title = "ZUVO";
    context.configuration.app.windows.push_back(window);
    // ota: is allowed next to 'self' so the page can fetch, load images and fonts, and run page.js
    // from the custom scheme.
    context.configuration.app.security.csp =
        "default-src 'self' ota:; script-src 'self' ota:; style-src 'self' 'unsafe-inline'";
    // Keeps style-src out of the asset policy changes, so its 'unsafe-inline' stays in effect and
    // the inline green background still applies.
    context.configuration.app.security.dangerous_disable_asset_csp_modification = {"style-src"};
    // The hash list given with the assets is expected to show up after "script-src 'self' ota:" in
    // the served policy (see the check on "policy").
    context.assets = std::make_shared<appshell::testing::MemoryAssets>(
        appshell::testing::MemoryAssets::Files{{"/index.html", page}, {"/app.js", app_js}},
        std::vector<std::string>{"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"});
    return context;
}

// Counts pure-green pixels on the whole screen (the page's own background).
std::uint64_t count_green_pixels(const std::filesystem::path& dir) {
    // ImageMagick's import dumps the root window as raw 8-bit RGB, 3 bytes per pixel. If the
    // command fails, the count is 0 and the on-screen check fails.
    const auto file = dir / "screen.rgb";
    const std::string command = "import -window root -depth 8 rgb:" + file.string();
    if (std::system(command.c_str()) != 0) {
        return 0;
    }
    std::ifstream in(file, std::ios::binary);
    std::uint64_t green = 0;
    unsigned char pixel[3];
    // A partial trailing pixel ends the read. A pixel counts as green when red and blue are under
    // 16 and green is over 240.
    while (in.read(reinterpret_cast<char*>(pixel), 3)) {
        green += pixel[0] < 16 && pixel[1] > 240 && pixel[2] < 16;
    }
    return green;
}

// What the ota test scheme serves: only a content type, as the bundle scheme does.
SchemeResponse ota_file(const std::string& uri) {
    auto bytes = [](std::string_view text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    if (uri.ends_with("/hello.txt")) {
        return {200, {{"Content-Type", "text/plain"}}, bytes("hello from ota")};
    }
    if (uri.ends_with("/pixel.png")) {
        const unsigned char png[] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
            0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
            0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
            0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
            0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        return {200, {{"Content-Type", "image/png"}}, {std::begin(png), std::end(png)}};
    }
    if (uri.ends_with("/font.ttf")) {
        // If the font file is missing, the body is empty and the page's FontFace load reports
        // "failed:" instead of "loaded".
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        return {200,
                {{"Content-Type", "font/ttf"}},
                {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
    }
    if (uri.ends_with("/page.js")) {
        return {200, {{"Content-Type", "text/javascript"}}, bytes(R"JS((async function () {
          const policyOf = address => fetch(address)
            .then(x => x.headers.get("content-security-policy"));
          __ZUVO__.invoke("ota_report", { href: location.href, inlineRan: !!window.inlineRan,
            policy: await policyOf(location.href), textPolicy: await policyOf("/hello.txt") });
        })();)JS")};
    }
    // Held to the shell's policy as the embedded page is.
    return {200,
            {{"Content-Type", "text/html; charset=utf-8"}},
            bytes(R"(<!doctype html><script>window.inlineRan = true;</script>
        <script src="/page.js"></script>)")};
}

// False for a command it does not know, which the shell then rejects.
bool answer_test_command(const Invocation& invocation, const AppHandle& app, Observed& seen,
                         const std::filesystem::path& dir) {
    const std::string command = invocation.command;
    if (command == "vpn_get_app_version") {
        invocation.responder.resolve(R"("0.9.0")");
    } else if (command == "slow_task") {
        // at() throws if "value" is missing. For value 41 the coroutine resolves "42", and the
        // responder is passed into the coroutine by value so it outlives this call.
        const auto args = json::parse(std::get<JsonArgs>(invocation.payload).text);
        const auto value = args.at("value").as_int64();
        spawn_task([](Responder responder, std::int64_t value) -> boost::asio::awaitable<void> {
            responder.resolve(std::to_string(value + 1));
            co_return;
        }(invocation.responder, value));
    } else if (command == "count_bytes") {
        // The Uint8Array arrives as RawBytes: 1+2+3+250 = 256. An object arrives as JSON and gets
        // "expected bytes", but the 17 MiB object is expected to be refused earlier, for its size.
        if (const auto* raw = std::get_if<RawBytes>(&invocation.payload)) {
            int sum = 0;
            for (auto b : raw->bytes) {
                sum += b;
            }
            invocation.responder.resolve(std::to_string(sum));
        } else {
            invocation.responder.reject("expected bytes");
        }
    } else if (command == "emit_test_event") {
        auto emitted = app.emit_event("test-event", R"({"n":7,"text":"a\u2028b"})");
        invocation.responder.resolve(emitted ? "null" : R"("emit failed")");
    } else if (command == "report") {
        // Resolves before the screenshot, so the page's report call completes.
        seen.report = std::get<JsonArgs>(invocation.payload).text;
        invocation.responder.resolve("null");
        // Take the screenshot off the main thread, then leave for the mapped origin.
        std::thread([&seen, dir, app] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            seen.green_pixels = count_green_pixels(dir);
            (void)app.navigate_window(WindowRef{"main"}, "http://ota.localhost/page?x=1");
        }).detach();
    } else if (command == "ota_report") {
        seen.ota_report = std::get<JsonArgs>(invocation.payload).text;
        invocation.responder.resolve("null");
        // Ends the main loop, so run_within returns before its 90-second bound.
        gtk_main_quit();
    } else {
        // A false return makes the shell reject the call with "Command nope not found".
        return false;
    }
    return true;
}

TEST(BridgeGui, PageReachesTheHandlerAndTheEventsReachThePage) {
    // A per-process directory; pointing the XDG data and cache variables at it keeps the web
    // view's stored data there. It is removed at the end only if no ASSERT has returned first.
    const auto dir =
        std::filesystem::temp_directory_path() / ("appshell-bridge-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", dir.c_str(), 1);

    Observed seen;
    Builder builder;
    // Records the page request's address and the requesting view's label, then answers each
    // request once, from another thread, so the answer is delivered off the main thread.
    builder.register_asynchronous_uri_scheme_protocol("ota", [&seen](SchemeRequest request,
                                                                     SchemeContext context,
                                                                     SchemeResponder responder) {
        if (request.uri.starts_with("ota://localhost/page")) {
            seen.ota_request_uri = request.uri + " from " + context.webview_label;
        }
        std::thread([responder, uri = request.uri] { responder.respond(ota_file(uri)); }).detach();
    });
    // The window starts hidden (visible is false), so it is centred and shown here; a failing
    // ASSERT returns only from this lambda.
    builder.setup([](App& app) {
        const auto main = app.handle().get_main_window();
        ASSERT_TRUE(main);
        EXPECT_TRUE(app.handle().center_window(*main));
        EXPECT_TRUE(app.handle().show_window(*main));
        EXPECT_TRUE(app.handle().focus_window(*main));
    });
    builder.invoke_handler([&](Invocation& invocation, const AppHandle& app) {
        return answer_test_command(invocation, app, seen, dir);
    });
    auto app = builder.build(test_context());
    ASSERT_TRUE(app) << app.error();
    // run_within returns false if the 90 seconds pass without gtk_main_quit.
    seen.timed_out = !appshell::testing::run_within(*app, std::chrono::seconds(90));

    ASSERT_FALSE(seen.timed_out) << "report: " << seen.report;
    const auto r = json::parse(seen.report).as_object();
    EXPECT_EQ(r.at("isShell"), true);
    EXPECT_EQ(r.at("os"), "windows");
    EXPECT_EQ(r.at("family"), "windows");
    EXPECT_NE(r.at("arch"), "");
    // The page's inline script must not have run.
    EXPECT_EQ(r.at("inlineRan"), false) << "the policy must block inline scripts";
    EXPECT_EQ(r.at("background"), "rgb(0, 255, 0)") << "inline styles must apply";
    EXPECT_EQ(r.at("version"), "0.9.0");
    EXPECT_EQ(r.at("task"), 42);
    EXPECT_EQ(r.at("unknown"), "rejected:Command nope not found");
    EXPECT_EQ(r.at("acl"), "rejected:Command plugin:log|log not allowed by ACL");
    EXPECT_EQ(r.at("notObject"), "eInvalid invocation: expected an object");
    EXPECT_EQ(r.at("noName"), "eInvalid invocation: missing command name");
    EXPECT_EQ(r.at("noArgs"), "eInvalid invocation: missing arguments");
    EXPECT_EQ(r.at("noToken"), "eCommand vpn_get_app_version not allowed from this page")
        << "only the bridge's own calls are answered";
    // 1 + 2 + 3 + 250 from count_bytes.
    EXPECT_EQ(r.at("bytes"), 256);
    EXPECT_EQ(r.at("huge"), "rejected:Invalid invocation: payload too large");
    EXPECT_EQ(r.at("cyclic"), "rejected");
    EXPECT_EQ(r.at("event"), json::parse(R"({"n":7,"text":"a\u2028b"})"));
    // Equal to the window settings because the window cannot be resized.
    EXPECT_EQ(r.at("size"), json::parse("[450,715]"));
    EXPECT_EQ(r.at("otaFetch"), "hello from ota");
    EXPECT_EQ(r.at("otaImage"), 1);
    EXPECT_EQ(r.at("otaFont"), "loaded");
    // 300 x 600 = 180000 of the window's 450 x 715 = 321750 pixels must be green.
    EXPECT_GT(seen.green_pixels, 300u * 600u) << "the page must be visible on screen";

    ASSERT_TRUE(r.at("policy").is_string());
    // The served policy must carry a sha256 source right after the configured script sources.
    EXPECT_NE(r.at("policy").as_string().find("script-src 'self' ota: 'sha256-"),
              std::string::npos);

    EXPECT_EQ(seen.ota_request_uri, "ota://localhost/page?x=1 from main");
    const auto ota = json::parse(seen.ota_report).as_object();
    EXPECT_EQ(ota.at("href"), "ota://localhost/page?x=1");
    EXPECT_EQ(ota.at("inlineRan"), false) << "the scheme's pages are held to the policy";
    // The scheme's page and its text answer must carry exactly the policy the embedded page got.
    EXPECT_EQ(ota.at("policy"), r.at("policy")) << "the same policy as the embedded page";
    EXPECT_EQ(ota.at("textPolicy"), r.at("policy"))
        << "any answer may become a worker's script: every one carries the policy";
    // Reached only if no ASSERT above has failed.
    std::filesystem::remove_all(dir);
}

} // namespace
