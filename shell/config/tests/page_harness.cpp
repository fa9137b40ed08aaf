/*
 * Runs a real GTK application with two hidden windows whose pages, served from memory, invoke a
 * test's commands through the bridge under the program's grant. Each page reports its outcomes
 * back as one program command. page_script and page_files_for build the assets for the windows
 * named in page_files, and page_context builds the shell context. run_pages installs the handler
 * that collects the reports and quits the main loop once every page has reported.
 */
#include "shell/config/tests/page_harness.hpp"

#include "appshell/testing/memory_assets.hpp"
#include "appshell/testing/run_within.hpp"
#include "shell/config/permissions.hpp"

#include <gtk/gtk.h>

namespace zuvo::shell::config::testing {

namespace {

namespace json = boost::json;
using namespace appshell;

// Window label to page file stem; as a std::map it iterates "main" before "other".
const std::map<std::string, std::string> page_files{{"main", "index"}, {"other", "other"}};

// Every call of the page in order, the event round trip on the main page, then one
// report as a program command.
std::string page_script(const std::vector<PageCall>& calls, const std::string& page) {
    // Keeps only this page's calls, in the given order; args are parsed as JSON here, so malformed
    // text throws before any window opens.
    json::array own;
    for (const auto& call : calls) {
        if (call.page == page) {
            own.push_back(json::array{json::string(call.name), json::string(call.command),
                                      json::parse(call.args)});
        }
    }
    // The page name and its calls are embedded as serialised JSON literals. Each call is settled
    // into {ok} or {error}. On main, the listener is requested before the emit, so the round trip
    // can be heard.
    return "const page = " + json::serialize(json::string(page)) +
           ";\nconst calls = " + json::serialize(own) + ";\n" + R"JS((async function () {
  const Z = window.__ZUVO__;
  const settle = p => p.then(v => ({ ok: v }), e => ({ error: String(e) }));
  const results = {};
  for (const [name, cmd, args] of calls) {
    results[name] = await settle(Z.invoke(cmd, args));
  }
  if (page === "main") {
    const heard = new Promise(resolve => {
      const unlisten = Z.listen("page-probe", p => { unlisten(); resolve(p); });
    });
    results.emit = await settle(
      Z.invoke("plugin:event|emit", { event: "page-probe", payload: { n: 1 } }));
    results.heard = await heard;
  }
  await Z.invoke("report", { page, results });
})();)JS";
}

// The pages and their scripts, one pair a page file.
appshell::testing::MemoryAssets::Files page_files_for(const std::vector<PageCall>& calls) {
    appshell::testing::MemoryAssets::Files files;
    for (const auto& [page, file] : page_files) {
        // The script loads from its own file by absolute path, because the policy below allows
        // scripts only from 'self', which rules out inline code.
        files.emplace("/" + file + ".html",
                      "<!doctype html><html><head><meta charset=\"utf-8\"><script defer "
                      "src=\"/" +
                          file + ".js\"></script></head><body>" + page + "</body></html>");
        files.emplace("/" + file + ".js", page_script(calls, page));
    }
    return files;
}

ShellContext page_context(const std::vector<PageCall>& calls) {
    ShellContext context;
    context.configuration.identifier = "test.zuvo.pages";
    for (const auto& [page, file] : page_files) {
        WindowSettings window;
        window.label = page;
        window.url = file + ".html";
        window.width = 300;
        window.height = 300;
        // Created hidden; setup shows each window once the app runs.
        window.visible = false;
        context.configuration.app.windows.push_back(std::move(window));
    }
    context.configuration.app.security.csp = "default-src 'self'; script-src 'self'";
    // The program's real grant, so page commands face the same checks as in the shipped shell.
    context.permission_authority = permission_authority();
    context.assets = std::make_shared<appshell::testing::MemoryAssets>(page_files_for(calls));
    return context;
}

} // namespace

PageRun run_pages(const std::vector<PageCall>& calls,
                  const std::function<void(Builder&)>& add_plugins) {
    PageRun run;
    Builder builder;
    add_plugins(builder);
    builder.setup([](App& app) {
        for (const auto& [page, file] : page_files) {
            (void)app.handle().show_window(WindowRef{page});
        }
    });
    // The handler holds run by reference, which is valid because the main loop runs and ends
    // inside run_pages.
    builder.invoke_handler([&run](Invocation& invocation, const AppHandle&) {
        run.program_commands.push_back(invocation.command);
        if (invocation.command != "report") {
            // Every program command other than report is answered with its own name as a JSON
            // string.
            invocation.responder.resolve(json::serialize(json::string(invocation.command)));
            return true;
        }
        // The report payload must be JSON arguments; results are filed under the page name, and a
        // second report from the same page would replace the first.
        auto report = json::parse(std::get<JsonArgs>(invocation.payload).text).as_object();
        run.reports[std::string(report.at("page").as_string())] =
            std::move(report.at("results").as_object());
        invocation.responder.resolve("null");
        // Quits the main loop only once every page in page_files, two here, has reported.
        if (run.reports.size() == page_files.size()) {
            gtk_main_quit();
        }
        return true;
    });
    auto app = builder.build(page_context(calls));
    if (!app) {
        run.failure = app.error();
        return run;
    }
    // Only against a hang: the pages report long before.
    if (!appshell::testing::run_within(*app, std::chrono::seconds(90))) {
        run.failure = "the pages did not report in time";
    }
    return run;
}

} // namespace zuvo::shell::config::testing
