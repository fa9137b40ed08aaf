// A downloaded bundle's page in the real web view under Xvfb, shown at start as the
// active bundle: it is held to the program's policy (no inline script, no eval, no
// plain-http connection), and of the frames inside it only the page itself reaches the
// commands; a frame from a loopback server and a frame of the bundle's own are refused.
// The test's policy admits the loopback server as a frame source, so that its frame
// loads and meets the bridge.
#include "appshell/gtk/application.hpp"
#include "appshell/testing/run_within.hpp"
#include "shell/src/ota/ota_scheme_adapter.hpp"
#include "shell/src/ota/tests/loopback_page.hpp"
#include "shell/src/ota/tests/shell_window.hpp"
#include "shell/src/ota/tests/test_support.hpp"
#include "tools/http-server/server.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <mutex>

namespace zuvo::ota {
namespace {

namespace json = boost::json;
using testing::serve;
using testing::TempDir;
using testing::write_text;

constexpr const char* identifier = "test.ota.guard";

constexpr const char* bundle_page = R"(<!doctype html>
<html><head><meta charset="utf-8">
<script>window.inlineRan = true;</script>
<script src="/main.js"></script>
</head><body>
<iframe src="{}/frame.html"></iframe>
<iframe src="/frame.html"></iframe>
</body></html>)";

// The page's own findings, and each frame's report as it posts it up.
constexpr const char* bundle_script = R"JS((async function () {{
  const frames = {{}};
  const heard = new Promise(resolve => addEventListener("message", e => {{
    const report = JSON.parse(e.data);
    frames[report.href.startsWith("ota:") ? "ours" : "outside"] = report;
    if (frames.ours && frames.outside) resolve();
  }}));
  const r = {{ inlineRan: !!window.inlineRan }};
  try {{ r.eval = String(eval("'ran'")); }} catch (e) {{ r.eval = e.name; }}
  try {{ r.newFunction = String(new Function("return 'ran'")()); }}
  catch (e) {{ r.newFunction = e.name; }}
  r.httpFetch = await fetch("{}/open.txt").then(x => x.text()).catch(() => "refused");
  r.policy = await fetch("/index.html").then(x => x.headers.get("content-security-policy"));
  r.version = await __ZUVO__.invoke("vpn_get_app_version");
  await heard;
  r.frames = frames;
  await __ZUVO__.invoke("report", r);
}})();)JS";

constexpr const char* frame_page = R"(<!doctype html><script src="frame.js"></script>)";

// A frame gets no bridge script; it posts to the handler itself, once as it is and once
// claiming the program's page.
constexpr const char* frame_script = R"JS((async function () {
  const call = async message => {
    try { return await webkit.messageHandlers.zuvo.postMessage(message); }
    catch (e) { return "threw:" + e; }
  };
  const r = { href: location.href, bridge: typeof window.__ZUVO__ };
  r.plain = await call({ cmd: "vpn_get_app_version", args: "{}" });
  r.claimed = await call({ cmd: "vpn_get_app_version", args: "{}", token: "",
    page: "ota://localhost/" });
  parent.postMessage(JSON.stringify(r), "*");
})();)JS";

TEST(OtaPageGuardGui, TheBundlesPageIsHeldToThePolicyAndOnlyItReachesTheCommands) {
    zuvo::test_http::Server outside;
    const auto origin = outside.url("");
    outside.route("GET", "/frame.html", serve("text/html", frame_page));
    outside.route("GET", "/frame.js", serve("text/javascript", frame_script));
    outside.route("GET", "/open.txt", serve("text/plain", "open"));

    TempDir temp;
    const auto bundle = testing::active_bundle_in(temp.path(), identifier, "9a4d");
    write_text(bundle / "index.html", fmt::format(bundle_page, origin));
    write_text(bundle / "main.js", fmt::format(bundle_script, origin));
    write_text(bundle / "frame.html", frame_page);
    write_text(bundle / "frame.js", frame_script);

    std::mutex mutex;
    std::vector<std::string> reached; // program commands that reached the handler
    std::string report;
    appshell::Builder builder;
    builder.register_asynchronous_uri_scheme_protocol("ota", ota_scheme);
    builder.setup(testing::show_the_active_bundle_at_start);
    builder.invoke_handler([&](appshell::Invocation& invocation, const appshell::AppHandle&) {
        std::lock_guard lock(mutex);
        reached.push_back(invocation.command);
        if (invocation.command == "vpn_get_app_version") {
            invocation.responder.resolve(R"("0.9.0")");
        } else if (invocation.command == "report") {
            report = std::get<appshell::JsonArgs>(invocation.payload).text;
            invocation.responder.resolve("null");
            gtk_main_quit();
        } else {
            return false;
        }
        return true;
    });
    auto app = builder.build(
        testing::one_window_context(identifier, {{"/index.html", "<!doctype html>embedded"}},
                                    testing::policy_admitting_frames_of(origin)));
    ASSERT_TRUE(app) << app.error();
    const bool finished = appshell::testing::run_within(*app, std::chrono::seconds(90));

    std::lock_guard lock(mutex);
    ASSERT_TRUE(finished) << "the page never reported; the loopback server saw "
                          << outside.request_count() << " requests";
    const auto r = json::parse(report).as_object();
    EXPECT_EQ(r.at("inlineRan"), false);
    EXPECT_EQ(r.at("eval"), "EvalError");
    EXPECT_EQ(r.at("newFunction"), "EvalError");
    EXPECT_EQ(r.at("httpFetch"), "refused") << "plain http is no connect source";
    EXPECT_NE(json::serialize(r.at("policy")).find("script-src 'self' ota:;"), std::string::npos)
        << r.at("policy");
    EXPECT_EQ(r.at("version"), "0.9.0") << "the page itself reaches the commands";

    const json::value refused =
        json::string("eCommand vpn_get_app_version not allowed from this page");
    for (const char* frame : {"outside", "ours"}) {
        const auto& seen = r.at("frames").at(frame).as_object();
        EXPECT_EQ(seen.at("bridge"), "undefined") << frame;
        EXPECT_EQ(seen.at("plain"), refused) << frame;
        EXPECT_EQ(seen.at("claimed"), refused) << frame;
    }
    EXPECT_EQ(reached, (std::vector<std::string>{"vpn_get_app_version", "report"}))
        << "no frame's call reached the handler";
}

} // namespace
} // namespace zuvo::ota
