// The program's grant in the real web view under Xvfb: pages in window "main" and in
// a second window call plugin commands through the real bridge; probe plugins record
// what reached them, so the table shows what the grant lets through and what it
// refuses before any plugin sees it.
#include "appshell/gtk/application.hpp"
#include "appshell/plugins/app/app_plugin.hpp"
#include "appshell/plugins/event/event_plugin.hpp"
#include "appshell/plugins/os/os_plugin.hpp"
#include "appshell/plugins/path/base_directories.hpp"
#include "appshell/plugins/path/path_plugin.hpp"
#include "shell/config/context.hpp"
#include "shell/config/permissions.hpp"

#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <map>
#include <utility>

namespace {

namespace json = boost::json;
using namespace appshell;
using namespace zuvo::shell::config;

// What reached a probe plugin.
struct Reached {
    std::string key;
    json::value args;
    std::string webview_label;
};

struct Seen {
    std::vector<Reached> reached;
    std::vector<std::string> program_commands;
    std::map<std::string, json::object> reports; // by page
    bool timed_out = false;
};

// A plugin that answers every command with its own key and records the call.
class Probe : public Plugin {
  public:
    Probe(std::string name, Seen& seen) : name_(std::move(name)), seen_(seen) {}
    std::string name() const override { return name_; }
    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        const auto key = "plugin:" + name_ + "|" + std::string(command);
        seen_.reached.push_back({key, json::parse(std::get<JsonArgs>(invocation.payload).text),
                                 invocation.webview_label});
        invocation.responder.resolve(json::serialize(json::string("reached " + key)));
    }

  private:
    std::string name_;
    Seen& seen_;
};

enum class Outcome {
    refused_by_acl, // rejected with "Command {} not allowed by ACL", no plugin reached
    reaches_probe,  // the probe of that plugin answers, with the page's arguments
    answers,        // a real plugin or the program's handler answers `answer`
};

struct Row {
    std::string name;
    std::string page; // "main" or "other"
    std::string command;
    std::string args; // JSON object
    Outcome outcome;
    std::string answer = {}; // JSON of the answer, for Outcome::answers
};

std::string text(std::string_view value) {
    return json::serialize(json::string(value));
}

std::vector<Row> rows() {
    const auto temp_file = (temp_dir() / "zuvo-acl-probe.txt").string();
    const auto documents_file = std::string(std::getenv("HOME")) + "/Documents/acl.txt";
    return {
        {"programCommand", "main", "vpn_connect", "{}", Outcome::answers, text("vpn_connect")},
        {"log", "main", "plugin:log|log", R"({"level":3,"message":"x"})", Outcome::refused_by_acl},
        {"windowClose", "main", "plugin:window|close", R"({"label":"main"})",
         Outcome::refused_by_acl},
        {"windowMinimize", "main", "plugin:window|minimize", R"({"label":"main"})",
         Outcome::refused_by_acl},
        {"windowSetSize", "main", "plugin:window|set_size",
         R"({"label":"main","value":{"Physical":{"width":1,"height":1}}})",
         Outcome::refused_by_acl},
        {"windowHide", "main", "plugin:window|hide", R"({"label":"main"})", Outcome::reaches_probe},
        {"windowStartDragging", "main", "plugin:window|start_dragging", R"({"label":"main"})",
         Outcome::reaches_probe},
        {"sidecarInstall", "main", "plugin:shell|execute",
         R"({"program":"sidecar/daemon","args":["--ui","--install"],"options":{"sidecar":true}})",
         Outcome::reaches_probe},
        {"otherProgram", "main", "plugin:shell|execute", R"({"program":"sh","args":["-c","id"]})",
         Outcome::reaches_probe},
        {"shellSpawn", "main", "plugin:shell|spawn", R"({"program":"sh"})",
         Outcome::refused_by_acl},
        {"ftpFetch", "main", "plugin:http|fetch",
         R"({"url":"ftp://127.0.0.1/x","method":"GET","headers":[],"body":null})",
         Outcome::reaches_probe},
        {"tempFile", "main", "plugin:fs|read_text_file",
         json::serialize(json::object{{"path", temp_file}}), Outcome::reaches_probe},
        {"documentsFile", "main", "plugin:fs|read_text_file",
         json::serialize(json::object{{"path", documents_file}}), Outcome::reaches_probe},
        {"secureStorage", "main", "plugin:secure-storage|get", R"({"key":"token"})",
         Outcome::reaches_probe},
        {"unknownPlugin", "main", "plugin:nope|x", "{}", Outcome::refused_by_acl},
        {"osPlatform", "main", "plugin:os|platform", "{}", Outcome::answers, text("windows")},
        {"appName", "main", "plugin:app|name", "{}", Outcome::answers, text(product_name)},
        {"tempFolder", "main", "plugin:path|resolve_directory", R"({"directory":"temp"})",
         Outcome::answers, text(temp_dir().string())},
        {"otherWindowHide", "other", "plugin:window|hide", R"({"label":"other"})",
         Outcome::refused_by_acl},
        {"otherWindowOs", "other", "plugin:os|platform", "{}", Outcome::refused_by_acl},
        {"otherWindowProgram", "other", "vpn_get_status", "{}", Outcome::answers,
         text("vpn_get_status")},
    };
}

// The page's script: every call of its rows in order, an event sent through the
// event plugin and heard back through the bridge's listen, then one report.
std::string page_script(const std::string& page) {
    json::array calls;
    for (const auto& row : rows()) {
        if (row.page == page) {
            calls.push_back(json::array{json::string(row.name), json::string(row.command),
                                        json::parse(row.args)});
        }
    }
    return "const calls = " + json::serialize(calls) + ";\n" + R"JS((async function () {
  const Z = window.__ZUVO__;
  const results = {};
  for (const [name, cmd, args] of calls) {
    results[name] = await Z.invoke(cmd, args).then(v => ({ ok: v }), e => ({ error: String(e) }));
  }
  if (location.pathname === "/index.html") {
    const heard = new Promise(resolve => {
      const unlisten = Z.listen("acl-probe", p => { unlisten(); resolve(p); });
    });
    results.emit = await Z.invoke("plugin:event|emit", { event: "acl-probe", payload: { n: 1 } })
      .then(v => ({ ok: v }), e => ({ error: String(e) }));
    results.heard = await heard;
  }
  await Z.invoke("report", { page: location.pathname, results });
})();)JS";
}

constexpr const char* page_html = R"(<!doctype html>
<html><head><meta charset="utf-8"><script defer src="/@PAGE@.js"></script></head>
<body>ACL</body></html>)";

class TestAssets : public AssetSource {
  public:
    TestAssets() {
        for (const auto& [file, page] : {std::pair{"index", "main"}, std::pair{"other", "other"}}) {
            std::string html = page_html;
            html.replace(html.find("@PAGE@"), 6, file);
            files_.emplace(std::string("/") + file + ".html", html);
            files_.emplace(std::string("/") + file + ".js", page_script(page));
        }
    }
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        const auto found = files_.find(key);
        if (found == files_.end()) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    void iterate(const std::function<void(std::string_view, std::span<const std::uint8_t>)>&)
        const override {}
    std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }

  private:
    std::map<std::string, std::string, std::less<>> files_;
};

WindowSettings window(std::string label, std::string url) {
    WindowSettings settings;
    settings.label = std::move(label);
    settings.url = std::move(url);
    settings.width = 300;
    settings.height = 300;
    settings.visible = false;
    return settings;
}

ShellContext test_context() {
    ShellContext context;
    context.configuration.identifier = "test.zuvo.acl";
    context.configuration.app.windows = {window("main", "index.html"),
                                         window("other", "other.html")};
    context.configuration.app.security.csp = "default-src 'self'; script-src 'self'";
    context.permission_authority = permission_authority();
    context.assets = std::make_shared<TestAssets>();
    return context;
}

void answer_program_command(Invocation invocation, Seen& seen) {
    seen.program_commands.push_back(invocation.command);
    if (invocation.command != "report") {
        invocation.responder.resolve(text(invocation.command));
        return;
    }
    const auto report = json::parse(std::get<JsonArgs>(invocation.payload).text).as_object();
    seen.reports[std::string(report.at("page").as_string())] = report.at("results").as_object();
    invocation.responder.resolve("null");
    if (seen.reports.size() == 2) {
        gtk_main_quit();
    }
}

class AclGui : public testing::Test {
  protected:
    // Every suite of this file shares the one run of the application.
    static void SetUpTestSuite() {
        if (std::exchange(started_, true)) {
            return;
        }
        const auto dir =
            std::filesystem::temp_directory_path() / ("zuvo-acl-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", dir.c_str(), 1);

        Builder builder;
        for (const char* name : {"window", "log", "shell", "http", "fs", "secure-storage"}) {
            builder.plugin(std::make_unique<Probe>(name, seen_));
        }
        builder.plugin(make_os_plugin());
        builder.plugin(make_app_plugin({product_name, package_version, "test.zuvo.acl"}));
        builder.plugin(make_path_plugin());
        builder.plugin(make_event_plugin());
        builder.setup([](App& app) {
            for (const auto& label : {"main", "other"}) {
                EXPECT_TRUE(app.handle().show_window(WindowRef{label}));
            }
        });
        builder.invoke_handler([](Invocation invocation, const AppHandle&) {
            answer_program_command(std::move(invocation), seen_);
        });
        auto app = builder.build(test_context());
        ASSERT_TRUE(app) << app.error();
        // Only against a hang: the pages report long before.
        g_timeout_add_seconds(
            90,
            [](gpointer) {
                seen_.timed_out = true;
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr);
        app->run();
        std::filesystem::remove_all(dir);
    }

    static const json::object& result(const Row& row) {
        static const json::object none;
        const auto page = seen_.reports.find(row.page == "main" ? "/index.html" : "/other.html");
        if (page == seen_.reports.end() || !page->second.contains(row.name)) {
            return none;
        }
        return page->second.at(row.name).as_object();
    }

    // What reached the probes from the row's page.
    static std::vector<const Reached*> reached(const Row& row) {
        std::vector<const Reached*> found;
        for (const auto& entry : seen_.reached) {
            if (entry.key == row.command && entry.webview_label == row.page) {
                found.push_back(&entry);
            }
        }
        return found;
    }

    static inline bool started_ = false;
    static inline Seen seen_;
};

TEST_F(AclGui, BothPagesReported) {
    EXPECT_FALSE(seen_.timed_out);
    EXPECT_EQ(seen_.reports.size(), 2u);
}

class AclRow : public AclGui, public testing::WithParamInterface<Row> {};

TEST_P(AclRow, GrantDecidesBeforeAnyPlugin) {
    const auto& row = GetParam();
    const auto& answer = result(row);
    ASSERT_FALSE(answer.empty()) << row.name << " has no result";
    switch (row.outcome) {
    case Outcome::refused_by_acl:
        EXPECT_EQ(answer,
                  (json::object{{"error", "Command " + row.command + " not allowed by ACL"}}));
        EXPECT_TRUE(reached(row).empty()) << row.command << " reached its plugin";
        break;
    case Outcome::reaches_probe: {
        EXPECT_EQ(answer, (json::object{{"ok", "reached " + row.command}}));
        const auto args = json::parse(row.args);
        bool with_these_args = false;
        for (const auto* entry : reached(row)) {
            with_these_args = with_these_args || entry->args == args;
        }
        EXPECT_TRUE(with_these_args)
            << row.command << " did not reach its plugin with " << row.args;
        break;
    }
    case Outcome::answers:
        EXPECT_EQ(answer, (json::object{{"ok", json::parse(row.answer)}}));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Grant, AclRow, testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

TEST_F(AclGui, ProgramCommandsReachTheHandlerFromEitherWindow) {
    EXPECT_NE(std::ranges::find(seen_.program_commands, "vpn_connect"),
              seen_.program_commands.end());
    EXPECT_NE(std::ranges::find(seen_.program_commands, "vpn_get_status"),
              seen_.program_commands.end());
}

TEST_F(AclGui, EventFromThePageComesBackThroughTheBridge) {
    const auto page = seen_.reports.find("/index.html");
    ASSERT_NE(page, seen_.reports.end());
    EXPECT_EQ(page->second.at("emit"), (json::object{{"ok", nullptr}}));
    EXPECT_EQ(page->second.at("heard"), (json::object{{"n", 1}}));
}

} // namespace
