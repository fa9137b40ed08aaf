// The runner reaches every command: the bundle commands on its data folder set up as the
// program sets it up, against an update server of the test's choosing, and a line that
// reaches a command still running (speedtest_cancel a running speedtest_start).
#include "tools/fake-update-server/fake_update_server_process.hpp"
#include "tools/http-server/server.hpp"
#include "tools/invoke/tests/invoke_process.hpp"

#include <boost/json.hpp>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zuvo::fake_update::FakeUpdateServerProcess;
using zuvo::invoke::testing::InvokeProcess;

// Long enough for a loaded machine; every wait ends far sooner.
constexpr auto patience = 30s;

// Drives the runner as a child process through InvokeProcess, with each test getting a fresh
// temporary folder from the InvokeBundle fixture. That folder holds an empty pipe folder and the
// data folder the runner is pointed at. The ask helper writes one JSON request line, then waits
// for the output line that begins with that request's id, skipping any events and other answers in
// between. read_text and write_text seed and inspect files under the data folder's ota tree. The
// update server is either a loopback address on port 9 or a FakeUpdateServerProcess whose request
// log the tests count.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Missing parent folders are created first, so seeding a nested path such as
// ota/bundles/.downloading-cd/index.html needs no separate setup.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class InvokeBundle : public ::testing::Test {
  protected:
    InvokeBundle() {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the name is a mutable
        // std::string passed through data(); the folder it returns becomes the fixture's root.
        std::string name = (fs::temp_directory_path() / "invoke-bundle-XXXXXX").string();
        folder_ = ::mkdtemp(name.data());
        // Only the pipe folder is made here; the data folder is left for write_text or the runner
        // to create.
        fs::create_directories(pipes());
    }
    // Removes the whole temporary tree, including whatever the runner and the fake servers wrote
    // into it.
    ~InvokeBundle() override { fs::remove_all(folder_); }

    // No daemon: a private, empty pipe folder.
    fs::path pipes() const { return folder_ / "pipes"; }
    fs::path data() const { return folder_ / "data"; }
    fs::path ota() const { return data() / "ota"; }
    const fs::path& folder() const { return folder_; }

    // The form without --update-url, used where no update command is sent.
    std::vector<std::string> options() const {
        return {"--pipe-dir", pipes().native(), "--data-dir", data().native()};
    }
    std::vector<std::string> options(std::string update_url) const {
        auto all = options();
        all.insert(all.end(), {"--update-url", std::move(update_url)});
        return all;
    }

    // Sends one request line and gives its answer's "ok" or "err" member.
    static boost::json::object ask(InvokeProcess& invoke, int id, std::string_view command,
                                   std::string_view args = "{}") {
        // The id is formatted raw into the JSON, so an integer id appears unquoted; args must
        // already be JSON object text, an empty object by default.
        invoke.send(fmt::format(R"({{"id":{},"cmd":"{}","args":{}}})", id, command, args));
        // The match is on the prefix {"id":N, so an answer is found only when the runner writes id
        // as its first member; patience bounds the whole search, including the lines skipped on
        // the way.
        const auto line = invoke.next_line_starting(fmt::format(R"({{"id":{},)", id), patience);
        // On a timeout or the end of output, the failure is recorded and an empty object is
        // returned, so callers see neither ok nor err.
        if (!line) {
            ADD_FAILURE() << command << ": " << line.error();
            return {};
        }
        // The whole line is parsed, so the object holds the id next to ok or err.
        return boost::json::parse(*line).as_object();
    }

  private:
    fs::path folder_;
};

TEST_F(InvokeBundle, TheBundleCommandsRunOnTheDataFolderAsTheProgramSetsItUp) {
    // Left by another program version, and by an interrupted download.
    write_text(ota() / "state.json", R"({"activeBundleHash":"ab","binaryVersion":"0.8.0"})");
    // A leftover partial-download folder, whose removal at start is checked below.
    write_text(ota() / "bundles" / ".downloading-cd" / "index.html", "half");
    // The status asked next is answered without any update check, so the update URL here only has
    // to be well formed.
    InvokeProcess invoke(options("http://127.0.0.1:9"));
    const auto status = ask(invoke, 1, "ota_get_status");
    // With the stale state reset, every version and hash is null, and neither an update nor a
    // pending bundle is reported.
    EXPECT_EQ(boost::json::serialize(status),
              R"({"id":1,"ok":{"hasUpdate":false,"hasPending":false,"activeVersion":null,)"
              R"("currentBundleHash":null,"pendingVersion":null,"pendingBundleHash":null,)"
              R"("releaseNotes":null}})");
    // The state file must be rewritten in full: the bundle fields from another binary version are
    // cleared, and runtimeVersion 8 and binaryVersion 0.9.0 are written with two-space
    // indentation.
    EXPECT_EQ(read_text(ota() / "state.json"),
              "{\n  \"activeBundleHash\": null,\n  \"pendingBundleHash\": null,\n"
              "  \"activeVersion\": null,\n  \"pendingVersion\": null,\n"
              "  \"runtimeVersion\": \"8\",\n  \"binaryVersion\": \"0.9.0\"\n}");
    EXPECT_FALSE(fs::exists(ota() / "bundles" / ".downloading-cd"));
    // No window: the hot reload tells the pages instead.
    EXPECT_EQ(boost::json::serialize(ask(invoke, 2, "ota_hot_reload")),
              R"({"id":2,"err":"No pending bundle to activate"})");
    // Closing the input ends line mode; exit code 0 means every request was answered.
    invoke.close_input();
    EXPECT_EQ(invoke.wait(patience), 0);
}

// The whole road through the runner: check, download, activate; then a newer bundle that
// differs in one file costs exactly one file request.
TEST_F(InvokeBundle, AnUpdateChangingOneFileFetchesOneFile) {
    // Four files make up the first bundle, so its download costs four file requests on top of the
    // check.
    const auto first = folder() / "first";
    write_text(first / "index.html", "<html>1</html>");
    write_text(first / "assets" / "app.js", "app(1)");
    write_text(first / "assets" / "vendor.js", "vendor()");
    write_text(first / "assets" / "font.ttf", "font");
    auto server = FakeUpdateServerProcess::start({"--dir", first.native(), "--version", "1.0.0"});
    ASSERT_TRUE(server) << server.error();
    // The update URL is the server's base URL with a trailing slash.
    InvokeProcess invoke(options(server->base_url() + "/"));

    // jsVersion 0.9.0 is below the published 1.0.0, so the check offers 1.0.0 as pending.
    const auto checked = ask(invoke, 1, "ota_check_update", R"({"jsVersion":"0.9.0"})");
    ASSERT_TRUE(checked.contains("ok")) << boost::json::serialize(checked);
    EXPECT_EQ(checked.at("ok").at("pendingVersion").as_string(), "1.0.0");
    // Download and activate both answer ok null on success.
    EXPECT_EQ(ask(invoke, 2, "ota_download_update").at("ok"), nullptr);
    EXPECT_EQ(ask(invoke, 3, "ota_activate_pending").at("ok"), nullptr);
    // Waits until the server has logged five requests, since its log can trail the answers.
    ASSERT_TRUE(server->wait_for_requests(5, patience));
    EXPECT_EQ(server->requests().size(), 5u) << "the check and four files";

    const auto second = folder() / "second";
    fs::copy(first, second, fs::copy_options::recursive);
    write_text(second / "assets" / "app.js", "app(2)");
    // must sends a control command to the fake server; its answer is used below as the new
    // bundle's hash.
    const auto hash = server->must("publish " + second.native() + " version=1.1.0");
    // The new check must point at the bundle just published.
    ASSERT_EQ(ask(invoke, 4, "ota_check_update", R"({"jsVersion":"0.9.0"})")
                  .at("ok")
                  .at("pendingBundleHash")
                  .as_string(),
              hash);
    EXPECT_EQ(ask(invoke, 5, "ota_download_update").at("ok"), nullptr);
    // The runner is closed and waited for before the log is read, so every request of the second
    // download is over.
    invoke.close_input();
    EXPECT_EQ(invoke.wait(patience), 0);

    const auto log = server->requests();
    // Seven in all: the first five, the second check and a single file.
    ASSERT_EQ(log.size(), 7u);
    // ZUVO_APP_IDENTIFIER is a string macro pasted into the literal.
    EXPECT_EQ(log[5], "GET /updates/" ZUVO_APP_IDENTIFIER "/shell-ota/check 200");
    // The only file fetched lies under the new hash and ends in .js, which among the files changed
    // can only be app.js.
    EXPECT_TRUE(log[6].starts_with("GET /updates/bundles/" + hash + "/")) << log[6];
    EXPECT_TRUE(log[6].ends_with(".js 200")) << log[6];
    // vendor.js must be present in the new bundle's folder, even though the second download made
    // no request for it.
    EXPECT_EQ(read_text(ota() / "bundles" / hash / "assets" / "app.js"), "app(2)");
    EXPECT_EQ(read_text(ota() / "bundles" / hash / "assets" / "vendor.js"), "vendor()");
}

// A download that never ends: the speed test measures until it is stopped.
zuvo::test_http::Handler endless_download() {
    // Writes a 200 head with no headers set here, then 4096-byte pieces every 20 ms, stopping only
    // when a send fails, for example when the client goes away.
    return [](zuvo::test_http::Exchange& exchange) -> boost::asio::awaitable<void> {
        zuvo::test_http::Headers headers;
        bool sent = co_await exchange.send_head(200, std::move(headers));
        const std::string piece(4096, 'x');
        while (sent) {
            sent = co_await exchange.send_body(piece);
            co_await exchange.sleep(20ms);
        }
    };
}

TEST_F(InvokeBundle, EachLineStartsAtOnceSoACancelReachesARunningSpeedTest) {
    zuvo::test_http::Server speed;
    speed.route("GET", "/ping", zuvo::test_http::reply({.body = "pong"}));
    speed.route("GET", "/down", endless_download());
    // One provider with one zero-byte download URL and no upload URL; the 600 s minimum duration
    // and 600000 ms download timeout keep the run measuring far longer than the test lasts, so
    // only the cancel can end it.
    const auto config = fmt::format(
        R"({{"providers":[{{"name":"here","ping_url":"{}","download_urls":[{{"bytes":0,)"
        R"("url":"{}"}}],"upload_url":null}}],"ping_count":1,"ping_timeout_ms":5000,)"
        R"("download_timeout_ms":600000,"upload_timeout_ms":5000,"min_test_duration_secs":600,)"
        R"("progress_interval_ms":100}})",
        speed.url("/ping"), speed.url("/down"));
    InvokeProcess invoke(options());
    // The config is serialised as a JSON string, so it reaches the command as a string value
    // rather than an object; the run's id is the string run.
    invoke.send(fmt::format(R"({{"cmd":"speedtest_start","args":{{"config":{}}},"id":"run"}})",
                            boost::json::serialize(boost::json::string(config))));
    // Measuring: the run is under way and holds the cancel slot.
    ASSERT_TRUE(invoke.next_line_starting(
        R"({"event":"speedtest-progress","payload":{"phase":"download")", patience))
        << "the download phase never began";
    // The cancel is sent while the start is still unanswered, so it takes effect only if the
    // runner handles this line without waiting for the first to finish.
    invoke.send(R"({"cmd":"speedtest_cancel","id":7})");
    // Closing the input here also checks that the runner still answers both lines before it exits.
    invoke.close_input();
    std::vector<std::string> answers;
    // Progress events keep arriving, so only the two lines that start with an id are collected.
    for (int i = 0; i < 2; ++i) {
        const auto line = invoke.next_line_starting(R"({"id":)", patience);
        ASSERT_TRUE(line) << "answers so far: " << answers.size() << ", " << line.error();
        answers.push_back(*line);
    }
    // Sorting removes the order of the two answers from the comparison; the cancelled run itself
    // is expected to answer ok null.
    std::ranges::sort(answers);
    EXPECT_EQ(answers,
              (std::vector<std::string>{R"({"id":"run","ok":null})", R"({"id":7,"ok":null})"}));
    EXPECT_EQ(invoke.wait(patience), 0);
}

} // namespace
