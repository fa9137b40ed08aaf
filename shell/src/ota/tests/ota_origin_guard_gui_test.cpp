// A downloaded bundle's page in the real web view under Xvfb, held to the program's own policy,
// with listeners on loopback port 80, where "http://ota.localhost" and "http://ipc.localhost"
// lead on the network. No script, image, fetch or worker of the page reaches them, nor any
// spelling of them asked for by a page outside the policy (a loopback frame); a worker of the
// bundle's own keeps the page's policy; a sandboxed frame that navigates itself to the shell's
// origin leaves the top page where it is; the page's own move there is shown from the bundle.
// The test's policy admits the loopback server as a frame source, so that its frame loads.
#include "appshell/gtk/application.hpp"
#include "appshell/testing/run_within.hpp"
#include "shell/src/ota/ota_scheme_adapter.hpp"
#include "shell/src/ota/tests/loopback_page.hpp"
#include "shell/src/ota/tests/shell_window.hpp"
#include "shell/src/ota/tests/test_support.hpp"
#include "tools/http-server/server.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <optional>
#include <webkit2/webkit2.h>

namespace zuvo::ota {
namespace {

namespace json = boost::json;
using testing::serve;
using testing::TempDir;
using testing::write_text;

constexpr const char* identifier = "test.ota.origins";

constexpr const char* bundle_page = R"(<!doctype html>
<html><head><meta charset="utf-8"><script src="/main.js"></script></head><body></body></html>)";

// Each probe's outcome as the page sees it, then the page's own move to the shell's origin.
constexpr const char* bundle_script = R"JS((async function () {
  const r = {};
  const outside = "http://ota.localhost";
  r.script = await new Promise(resolve => {
    const script = document.createElement("script");
    script.onload = () => resolve(window.outsideRan ? "ran" : "loaded");
    script.onerror = () => resolve("refused");
    script.src = outside + "/evil.js";
    document.head.append(script);
  });
  r.image = await new Promise(resolve => {
    const image = new Image();
    image.onload = () => resolve("loaded");
    image.onerror = () => resolve("refused");
    image.src = outside + "/pixel.png";
  });
  r.fetch = await fetch(outside + "/open.txt").then(x => x.text()).catch(() => "refused");
  r.ipcFetch = await fetch("http://ipc.localhost/open.txt").then(x => x.text())
    .catch(() => "refused");
  const runWorker = address => new Promise(resolve => {
    let worker;
    try { worker = new Worker(address); } catch (e) { resolve("threw:" + e.name); return; }
    worker.onmessage = e => resolve(e.data);
    worker.onerror = e => { e.preventDefault(); resolve("refused"); };
  });
  r.outsideWorker = await runWorker(outside + "/evil-worker.js");
  // The web view runs a worker from an answer of any type.
  r.ownWorker = await runWorker("/worker.js");
  r.textWorker = await runWorker("/worker.txt");
  // The loopback page probes the shell's origins and holds a sandboxed frame of its own, which
  // navigates itself there.
  const heard = (wanted) => new Promise(resolve =>
    addEventListener("message", e => { if (e.data === wanted) resolve(); }));
  const navigating = heard("navigating");
  const probed = heard("probed");
  const frame = document.createElement("iframe");
  frame.src = ORIGIN + "/outside.html";
  document.body.append(frame);
  await navigating;
  await __ZUVO__.invoke("frame_decided");
  await probed;
  r.href = location.href;
  await __ZUVO__.invoke("report", r);
  location.href = outside + "/final.html";
})();)JS";

// Run inside a worker: what the page's policy forbids, and the shell's origin.
constexpr const char* worker_script = R"JS((async function () {
  const r = {};
  try { r.eval = String(eval("'ran'")); } catch (e) { r.eval = e.name; }
  try { r.newFunction = String(new Function("return 'ran'")()); }
  catch (e) { r.newFunction = e.name; }
  r.httpFetch = await fetch(ORIGIN + "/open.txt").then(x => x.text()).catch(() => "refused");
  r.outsideFetch = await fetch("http://ota.localhost/open.txt").then(x => x.text())
    .catch(() => "refused");
  postMessage(r);
})();)JS";

constexpr const char* outside_page = R"(<!doctype html><script src="outside.js"></script>
<iframe sandbox="allow-scripts" src="sandboxed.html"></iframe>)";
constexpr const char* sandboxed_page = R"(<!doctype html><script src="sandboxed.js"></script>)";
constexpr const char* sandboxed_script = R"JS(
top.postMessage("navigating", "*");
location.href = "http://ota.localhost/moved.html";
)JS";
constexpr const char* moved_address = "http://ota.localhost/moved.html";

constexpr const char* moved_page = R"(<!doctype html><script src="/moved.js"></script>)";
constexpr const char* moved_script = R"JS(__ZUVO__.invoke("moved", { href: location.href });)JS";

constexpr const char* final_page = R"(<!doctype html><script src="/final.js"></script>)";
constexpr const char* final_script = R"JS(__ZUVO__.invoke("final", { href: location.href });)JS";

// Spellings of the shell's origins, each asked for by a page that holds no policy of ours.
const std::vector<std::string> spellings{
    "http://ota.localhost/",
    "http://OTA.LocalHost/",
    "http://ota.localhost:80/",
    "http://ota.localhost./",
    "http://someone:secret@ota.localhost/",
    "http://%6Fta.localhost/",
    "http://ipc.localhost/",
    "http://app.localhost/",
};

// As an image, a script and a fetch, then one socket; reports once every probe has settled.
constexpr const char* outside_script = R"JS((async function () {
  const settle = (make) => new Promise(resolve => make(resolve));
  const probes = [];
  SPELLINGS.forEach((address, i) => {
    probes.push(settle(done => { const x = new Image(); x.onload = x.onerror = done;
      x.src = address + "image-" + i; }));
    probes.push(settle(done => { const x = document.createElement("script");
      x.onload = x.onerror = done; x.src = address + "script-" + i; document.head.append(x); }));
    probes.push(fetch(address + "fetch-" + i, { mode: "no-cors" }).catch(() => {}));
  });
  probes.push(settle(done => {
    const socket = new WebSocket("ws://ota.localhost/socket");
    socket.onerror = socket.onclose = socket.onopen = done;
  }));
  await Promise.all(probes);
  top.postMessage("probed", "*");
})();)JS";

// What the network would answer for the shell's origins.
void serve_outside(zuvo::test_http::Server& server) {
    server.route("*", "/*",
                 [](zuvo::test_http::Exchange& exchange) -> boost::asio::awaitable<void> {
                     const bool worker = exchange.request().path.ends_with("worker.js");
                     zuvo::test_http::Response answer{
                         .status = 200,
                         .headers = {{"Content-Type", "text/javascript"},
                                     {"Access-Control-Allow-Origin", "*"}},
                         .body = worker ? "postMessage('ran');" : "window.outsideRan = true;"};
                     co_await exchange.respond(std::move(answer));
                 });
}

std::string with_origin(std::string_view script, const std::string& origin) {
    std::string text(script);
    text.replace(text.find("ORIGIN"), 6, json::serialize(json::string(origin)));
    return text;
}

std::string requests_seen(const zuvo::test_http::Server& server) {
    std::string seen;
    for (const auto& request : server.requests()) {
        seen += request.method + " " + request.target + "; ";
    }
    return seen;
}

// The window's web view, found among the toplevel windows.
WebKitWebView* main_view() {
    WebKitWebView* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
        if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) {
            found = WEBKIT_WEB_VIEW(child);
        }
    }
    g_list_free(windows);
    return found;
}

// Answers the page's "frame_decided" once the web view has asked for the sandboxed frame's
// navigation, which is then decided without the top page moving.
struct FrameDecision {
    bool asked = false;
    std::optional<appshell::Responder> waiting;

    void answer_when_asked() {
        if (asked && waiting) {
            waiting->resolve("null");
            waiting.reset();
        }
    }
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const std::string_view uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            auto& frame = *static_cast<FrameDecision*>(self);
            if (uri == moved_address) {
                frame.asked = true;
                frame.answer_when_asked();
            }
        }
        return FALSE;
    }
};

TEST(OtaOriginGuardGui, NothingOfThePageReachesTheShellsOriginsOnTheNetwork) {
    // Tests run as root in a network namespace of their own: port 80 is theirs.
    zuvo::test_http::Server port80_v4({.address = "127.0.0.1", .port = 80});
    zuvo::test_http::Server port80_v6({.address = "::1", .port = 80});
    serve_outside(port80_v4);
    serve_outside(port80_v6);
    zuvo::test_http::Server loopback;
    const auto origin = loopback.url("");
    loopback.route("GET", "/open.txt", serve("text/plain", "open"));
    loopback.route("GET", "/outside.html", serve("text/html", outside_page));
    loopback.route("GET", "/sandboxed.html", serve("text/html", sandboxed_page));
    loopback.route("GET", "/sandboxed.js", serve("text/javascript", sandboxed_script));
    json::array listed;
    for (const auto& spelling : spellings) {
        listed.emplace_back(spelling);
    }
    std::string probes(outside_script);
    probes.replace(probes.find("SPELLINGS"), 9, json::serialize(listed));
    loopback.route("GET", "/outside.js", serve("text/javascript", probes));

    TempDir temp;
    const auto bundle = testing::active_bundle_in(temp.path(), identifier, "5e1f");
    write_text(bundle / "index.html", bundle_page);
    write_text(bundle / "main.js", with_origin(bundle_script, origin));
    write_text(bundle / "worker.js", with_origin(worker_script, origin));
    write_text(bundle / "worker.txt", with_origin(worker_script, origin));
    write_text(bundle / "moved.html", moved_page);
    write_text(bundle / "moved.js", moved_script);
    write_text(bundle / "final.html", final_page);
    write_text(bundle / "final.js", final_script);

    // Everything below runs on the main thread.
    FrameDecision frame;
    std::string report;
    std::string final_href;
    std::string moved_href;
    appshell::Builder builder;
    builder.register_asynchronous_uri_scheme_protocol("ota", ota_scheme);
    builder.setup([&frame](appshell::App& app) {
        g_signal_connect(main_view(), "decide-policy", G_CALLBACK(FrameDecision::on_decide_policy),
                         &frame);
        testing::show_the_active_bundle_at_start(app);
    });
    builder.invoke_handler([&](appshell::Invocation& invocation, const appshell::AppHandle&) {
        const auto& text = std::get<appshell::JsonArgs>(invocation.payload).text;
        if (invocation.command == "frame_decided") {
            frame.waiting = invocation.responder;
            frame.answer_when_asked();
            return true;
        }
        if (invocation.command == "report") {
            report = text;
        } else if (invocation.command == "final") {
            final_href = json::parse(text).at("href").as_string();
            gtk_main_quit();
        } else if (invocation.command == "moved") {
            moved_href = json::parse(text).at("href").as_string();
            gtk_main_quit();
        } else {
            return false;
        }
        invocation.responder.resolve("null");
        return true;
    });
    auto app = builder.build(
        testing::one_window_context(identifier, {{"/index.html", "<!doctype html>embedded"}},
                                    testing::policy_admitting_frames_of(origin)));
    ASSERT_TRUE(app) << app.error();
    const bool finished = appshell::testing::run_within(*app, std::chrono::seconds(90));

    EXPECT_EQ(moved_href, "") << "a sandboxed frame moved the top page";
    EXPECT_EQ(port80_v4.request_count() + port80_v6.request_count(), 0u)
        << requests_seen(port80_v4) << requests_seen(port80_v6);
    ASSERT_TRUE(finished) << "the page never finished; it reported " << report;
    ASSERT_FALSE(report.empty());
    const auto r = json::parse(report).as_object();
    for (const char* probe : {"script", "image", "fetch", "ipcFetch"}) {
        EXPECT_EQ(r.at(probe), "refused") << probe;
    }
    EXPECT_EQ(r.at("outsideWorker"), "threw:SecurityError");
    const json::value held_to_the_policy{{"eval", "EvalError"},
                                         {"newFunction", "EvalError"},
                                         {"httpFetch", "refused"},
                                         {"outsideFetch", "refused"}};
    EXPECT_EQ(r.at("ownWorker"), held_to_the_policy);
    EXPECT_EQ(r.at("textWorker"), held_to_the_policy);
    EXPECT_EQ(r.at("href"), "ota://localhost/") << "the top page stays";
    EXPECT_EQ(final_href, "ota://localhost/final.html")
        << "the page's own navigation to the shell's origin is shown from the bundle";
}

} // namespace
} // namespace zuvo::ota
