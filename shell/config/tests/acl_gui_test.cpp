// The program's grant in the real web view under Xvfb: pages in window "main" and in
// a second window call plugin commands through the real bridge; probe plugins record
// what reached them, so the table shows what the grant lets through and what it
// refuses before any plugin sees it.
#include "appshell/plugins/app/app_plugin.hpp"
#include "appshell/plugins/event/event_plugin.hpp"
#include "appshell/plugins/os/os_plugin.hpp"
#include "appshell/plugins/path/base_directories.hpp"
#include "appshell/plugins/path/path_plugin.hpp"
#include "shell/config/context.hpp"
#include "shell/config/tests/page_harness.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace json = boost::json;
using namespace appshell;
using namespace zuvo::shell::config;
using zuvo::shell::config::testing::PageCall;
using zuvo::shell::config::testing::PageRun;

// What reached a probe plugin.
struct Reached {
    // Built in invoke as "plugin:<name>|<command>", the same spelling the rows use, so reached()
    // can match it against call.command directly.
    std::string key;
    json::value args;
    // Taken from the invocation; reached() compares it with the row's page name, so a call is
    // credited to the window it came from.
    std::string webview_label;
};

// A plugin that answers every command with its own key and records the call.
class Probe : public Plugin {
  public:
    // Only a reference to the record is kept, so the vector must outlive every probe; here it is
    // the static reached_, which lives for the whole test program.
    Probe(std::string name, std::vector<Reached>& reached)
        : name_(std::move(name)), reached_(reached) {}
    std::string name() const override { return name_; }
    void invoke(std::string_view command, Invocation invocation, const AppHandle&) override {
        const auto key = "plugin:" + name_ + "|" + std::string(command);
        // The arguments are stored parsed, so the check at 320 compares JSON values rather than
        // text and does not depend on how the bridge spaces the payload.
        reached_.push_back({key, json::parse(std::get<JsonArgs>(invocation.payload).text),
                            invocation.webview_label});
        // The page reports this answer as {"ok": "reached <key>"}, which is what the reaches_probe
        // case expects.
        invocation.responder.resolve(json::serialize(json::string("reached " + key)));
    }

  private:
    std::string name_;
    std::vector<Reached>& reached_;
};

// How a row must end; the first two tell the grant's refusals apart from calls it lets through to
// a probe.
enum class Outcome {
    refused_by_acl, // rejected with "Command {} not allowed by ACL", no plugin reached
    reaches_probe,  // the probe of that plugin answers, with the page's arguments
    answers,        // a real plugin or the program's handler answers `answer`
};

struct Row {
    PageCall call;
    Outcome outcome;
    // Left empty for the other outcomes, where it is not read.
    std::string answer = {}; // JSON of the answer, for Outcome::answers
};

// Gives the JSON text of a string, e.g. text("windows") is "\"windows\"", so that 327 can parse it
// back into the value the page reports.
std::string text(std::string_view value) {
    return json::serialize(json::string(value));
}

std::vector<Row> rows() {
    // rows() runs twice, once for the test parameters and once to build the page calls, and both
    // runs must produce the same arguments for the checks at 320 to match.
    const auto temp_file = (temp_dir() / "zuvo-acl-probe.txt").string();
    const auto documents_file = std::string(std::getenv("HOME")) + "/Documents/acl.txt";
    // Each call is {name, page, command, args}. Page "main" is granted plugin commands, while the
    // rows from "other" show that plugin commands are refused there and program commands still
    // answer.
    return {
        {{"programCommand", "main", "vpn_connect", "{}"}, Outcome::answers, text("vpn_connect")},
        {{"log", "main", "plugin:log|log", R"({"level":3,"message":"x"})"},
         Outcome::refused_by_acl},
        {{"windowClose", "main", "plugin:window|close", R"({"label":"main"})"},
         Outcome::refused_by_acl},
        {{"windowMinimize", "main", "plugin:window|minimize", R"({"label":"main"})"},
         Outcome::refused_by_acl},
        {{"windowSetSize", "main", "plugin:window|set_size",
          R"({"label":"main","value":{"Physical":{"width":1,"height":1}}})"},
         Outcome::refused_by_acl},
        {{"windowHide", "main", "plugin:window|hide", R"({"label":"main"})"},
         Outcome::reaches_probe},
        {{"windowStartDragging", "main", "plugin:window|start_dragging", R"({"label":"main"})"},
         Outcome::reaches_probe},
        {{"sidecarInstall", "main", "plugin:shell|execute",
          R"({"program":"sidecar/daemon","args":["--ui","--install"],"options":{"sidecar":true}})"},
         Outcome::reaches_probe},
        {{"otherProgram", "main", "plugin:shell|execute", R"({"program":"sh","args":["-c","id"]})"},
         Outcome::reaches_probe},
        {{"shellSpawn", "main", "plugin:shell|spawn", R"({"program":"sh"})"},
         Outcome::refused_by_acl},
        {{"ftpFetch", "main", "plugin:http|fetch",
          R"({"url":"ftp://127.0.0.1/x","method":"GET","headers":[],"body":null})"},
         Outcome::reaches_probe},
        {{"tempFile", "main", "plugin:fs|read_text_file",
          json::serialize(json::object{{"path", temp_file}})},
         Outcome::reaches_probe},
        {{"documentsFile", "main", "plugin:fs|read_text_file",
          json::serialize(json::object{{"path", documents_file}})},
         Outcome::reaches_probe},
        {{"secureStorage", "main", "plugin:secure-storage|get", R"({"key":"token"})"},
         Outcome::reaches_probe},
        {{"unknownPlugin", "main", "plugin:nope|x", "{}"}, Outcome::refused_by_acl},
        {{"osPlatform", "main", "plugin:os|platform", "{}"}, Outcome::answers, text("windows")},
        {{"appName", "main", "plugin:app|name", "{}"}, Outcome::answers, text(product_name)},
        {{"tempFolder", "main", "plugin:path|resolve_directory", R"({"directory":"temp"})"},
         Outcome::answers,
         text(temp_dir().string())},
        {{"otherWindowHide", "other", "plugin:window|hide", R"({"label":"other"})"},
         Outcome::refused_by_acl},
        {{"otherWindowOs", "other", "plugin:os|platform", "{}"}, Outcome::refused_by_acl},
        {{"otherWindowProgram", "other", "vpn_get_status", "{}"},
         Outcome::answers,
         text("vpn_get_status")},
    };
}

// Every test reads the results of one shared application run, held in static members.
class AclGui : public ::testing::Test {
  protected:
    // Every suite of this file shares the one run of the application.
    static void SetUpTestSuite() {
        // AclGui and the parameterised AclRow are separate suites, so this runs twice;
        // std::exchange returns the previous flag, so only the first call starts the application.
        if (std::exchange(started_, true)) {
            return;
        }
        // The directory is named after the process id, so parallel test processes each get their
        // own data and cache directory.
        const auto dir =
            std::filesystem::temp_directory_path() / ("zuvo-acl-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", dir.c_str(), 1);
        // Every row becomes a call, so one run of the pages answers the whole table.
        std::vector<PageCall> calls;
        for (const auto& row : rows()) {
            calls.push_back(row.call);
        }
        // The probes take the place of the window, log, shell, http, fs and secure-storage
        // plugins. The os, app, path and event plugins are the real ones that give the answers
        // rows expect.
        run_ = zuvo::shell::config::testing::run_pages(calls, [](Builder& builder) {
            for (const char* name : {"window", "log", "shell", "http", "fs", "secure-storage"}) {
                builder.plugin(std::make_unique<Probe>(name, reached_));
            }
            builder.plugin(make_os_plugin());
            builder.plugin(make_app_plugin({product_name, package_version, "test.zuvo.acl"}));
            builder.plugin(make_path_plugin());
            builder.plugin(make_event_plugin());
        });
        // Cleanup failure is ignored through the error code instead of throwing out of suite
        // setup.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // An absent page or call gives the empty object, which the ASSERT at 308 reports as a missing
    // result instead of throwing from at().
    static const json::object& result(const PageCall& call) {
        // Static so the returned reference stays valid after the function returns.
        static const json::object none;
        const auto page = run_.reports.find(call.page);
        if (page == run_.reports.end() || !page->second.contains(call.name)) {
            return none;
        }
        return page->second.at(call.name).as_object();
    }

    // What reached the probes from the call's page.
    static std::vector<const Reached*> reached(const PageCall& call) {
        // The pointers point into reached_, which nothing appends to once the run has finished, so
        // they stay valid during the checks.
        std::vector<const Reached*> found;
        for (const auto& entry : reached_) {
            if (entry.key == call.command && entry.webview_label == call.page) {
                found.push_back(&entry);
            }
        }
        return found;
    }

    static inline bool started_ = false;
    static inline std::vector<Reached> reached_;
    static inline PageRun run_;
};

// One report each from the pages in windows "main" and "other"; a non-empty failure means the run
// itself went wrong.
TEST_F(AclGui, BothPagesReported) {
    EXPECT_EQ(run_.failure, "");
    EXPECT_EQ(run_.reports.size(), 2u);
}

// Inherits the shared run, so its suite setup hits the guard at 248 and reuses the results.
class AclRow : public AclGui, public ::testing::WithParamInterface<Row> {};

TEST_P(AclRow, GrantDecidesBeforeAnyPlugin) {
    const auto& [call, outcome, answer_json] = GetParam();
    const auto& answer = result(call);
    ASSERT_FALSE(answer.empty()) << call.name << " has no result";
    switch (outcome) {
    case Outcome::refused_by_acl:
        EXPECT_EQ(answer,
                  (json::object{{"error", "Command " + call.command + " not allowed by ACL"}}));
        // An ACL refusal must stop the call before dispatch, so no probe may have recorded it from
        // this page.
        EXPECT_TRUE(reached(call).empty()) << call.command << " reached its plugin";
        break;
    case Outcome::reaches_probe: {
        EXPECT_EQ(answer, (json::object{{"ok", "reached " + call.command}}));
        const auto args = json::parse(call.args);
        // The command may have reached the probe more than once, and one recorded call with equal
        // arguments is enough.
        bool with_these_args = false;
        for (const auto* entry : reached(call)) {
            with_these_args = with_these_args || entry->args == args;
        }
        EXPECT_TRUE(with_these_args)
            << call.command << " did not reach its plugin with " << call.args;
        break;
    }
    case Outcome::answers:
        EXPECT_EQ(answer, (json::object{{"ok", json::parse(answer_json)}}));
        break;
    }
}

// Test names come from call.name, so each row's name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Grant, AclRow, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.call.name; });

// The program's handler must have seen both commands, vpn_connect from "main" and vpn_get_status
// from "other".
TEST_F(AclGui, ProgramCommandsReachTheHandlerFromEitherWindow) {
    for (const char* command : {"vpn_connect", "vpn_get_status"}) {
        EXPECT_NE(std::ranges::find(run_.program_commands, command), run_.program_commands.end())
            << command;
    }
}

// The main page reports its emit as resolving to null and counts how often its listener heard the
// event; exactly one delivery is expected.
TEST_F(AclGui, EventFromThePageComesBackThroughTheBridge) {
    const auto page = run_.reports.find("main");
    ASSERT_NE(page, run_.reports.end());
    EXPECT_EQ(page->second.at("emit"), (json::object{{"ok", nullptr}}));
    EXPECT_EQ(page->second.at("heard"), (json::object{{"n", 1}}));
}

} // namespace
