// The program's own plugins, registered as the program registers them, called from
// pages in the real web view through the real bridge: what the grant passes meets
// each plugin's scope, and what the scope does not admit is refused by the plugin.
#include "shell/config/tests/page_harness.hpp"
#include "shell/src/lib/plugins.hpp"
#include "zuvo_build_settings.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using zuvo::shell::config::testing::PageCall;
using zuvo::shell::config::testing::PageRun;

// Taken once, before the test points TMPDIR at its own folder.
const fs::path& private_root() {
    // The process id keeps the folders of test runs in different processes apart. Because this
    // static is computed only on first use, every later Folders{} gets the same root, even after
    // TMPDIR has been pointed at root/tmp.
    static const fs::path root =
        fs::temp_directory_path() / ("zuvo-plugins-" + std::to_string(::getpid()));
    return root;
}

// A private home, data and temporary folder, and the place of the companion
// program beside this executable.
struct Folders {
    fs::path root = private_root();
    fs::path home = root / "home";
    fs::path data = root / "data";
    fs::path temp = root / "tmp";
    // The daemon is placed under "sidecar" next to the running test executable, which is where the
    // program name "sidecar/daemon" in the rows is looked up.
    fs::path sidecar = fs::read_symlink("/proc/self/exe").parent_path() / "sidecar" / "daemon";
};

// Creates the folders, their files and a companion program that prints its
// arguments, and points the environment at them; removes them all again.
class PrivateFolders {
  public:
    // The folders and files are created before the environment is changed, so the plugins find
    // them as soon as they resolve HOME, XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR. The tempFile
    // row reads probe.txt, and the documentsFile row must be refused acl.txt.
    explicit PrivateFolders(Folders f) : f_(std::move(f)) {
        for (const auto& folder : {f_.home / "Documents", f_.data, f_.temp, f_.root / "cache"}) {
            fs::create_directories(folder);
        }
        std::ofstream(f_.temp / "probe.txt") << "from the temporary folder";
        std::ofstream(f_.home / "Documents" / "acl.txt") << "private";
        fs::create_directories(f_.sidecar.parent_path());
        // Because the script echoes its arguments, the sidecarInstall row can check exactly what
        // reached the program through its stdout, "--ui --install\n".
        std::ofstream(f_.sidecar) << "#!/bin/sh\necho \"$@\"\n";
        // This replaces the file's permissions with owner read, write and execute, so the script
        // can be run.
        fs::permissions(f_.sidecar, fs::perms::owner_all);
        ::setenv("HOME", f_.home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", f_.data.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (f_.root / "cache").c_str(), 1);
        ::setenv("TMPDIR", f_.temp.c_str(), 1);
    }
    // The error_code overloads keep a failed removal from throwing out of a destructor.
    ~PrivateFolders() {
        std::error_code ignored;
        fs::remove_all(f_.sidecar.parent_path(), ignored);
        fs::remove_all(f_.root, ignored);
    }
    // Copying is deleted because two owners would each remove the same folders.
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

  private:
    Folders f_;
};

// Pairs one call made from a page with the answer that page is expected to report for it.
struct Row {
    PageCall call;
    std::string result; // the page's {"ok": …} or {"error": …} as JSON
};

// The answer is inserted as raw JSON text, so the caller must pass valid JSON. For example,
// ok("null") gives {"ok":null}.
std::string ok(std::string_view json_answer) {
    return R"({"ok":)" + std::string(json_answer) + "}";
}
// Serialising through boost::json escapes any quotes or backslashes in the text, such as those in
// a path.
std::string error(std::string_view text) {
    return json::serialize(json::object{{"error", text}});
}
std::string args(json::object object) {
    return json::serialize(object);
}

// This is built twice, once for the test parameters and once for the calls the pages make. Both
// builds agree only because private_root is cached.
std::vector<Row> rows(const Folders& f) {
    // The as_sidecar flag goes into options.sidecar. The shell scope in plugins_test admits this
    // program only as a sidecar, with "--ui" followed by one validated argument.
    const auto sidecar_call = [](json::array arguments, bool as_sidecar) {
        return args({{"program", "sidecar/daemon"},
                     {"args", std::move(arguments)},
                     {"options", {{"sidecar", as_sidecar}}}});
    };
    const auto in_temp = (f.temp / "probe.txt").string();
    const auto in_documents = (f.home / "Documents" / "acl.txt").string();
    const auto in_data = (f.data / "written.txt").string();
    // The tempWrite row writes "kept" to this path, and SetUpTestSuite reads it back after the
    // run. The sharedDataWrite row must leave no file at in_data.
    const auto in_written = (f.temp / "written.txt").string();
    return {
        {{"sidecarInstall", "main", "plugin:shell|execute",
          sidecar_call({"--ui", "--install"}, true)},
         ok(R"({"code":0,"signal":null,"stdout":"--ui --install\n","stderr":""})")},
        {{"sidecarOtherArgument", "main", "plugin:shell|execute",
          sidecar_call({"--ui", "--remove"}, true)},
         error("program not allowed on the configured shell scope: sidecar/daemon")},
        {{"sidecarExtraArgument", "main", "plugin:shell|execute",
          sidecar_call({"--ui", "--install", "--force"}, true)},
         error("program not allowed on the configured shell scope: sidecar/daemon")},
        {{"sidecarNotAsSidecar", "main", "plugin:shell|execute",
          sidecar_call({"--ui", "--install"}, false)},
         error("program not allowed on the configured shell scope: sidecar/daemon")},
        {{"otherProgram", "main", "plugin:shell|execute",
          args({{"program", "sh"}, {"args", {"-c", "id"}}})},
         error("program not allowed on the configured shell scope: sh")},
        {{"ftpFetch", "main", "plugin:http|fetch",
          args({{"url", "ftp://127.0.0.1/x"},
                {"method", "GET"},
                {"headers", json::array{}},
                {"body", nullptr},
                {"timeoutMs", nullptr}})},
         error("url not allowed on the configured http scope: ftp://127.0.0.1/x")},
        {{"tempFile", "main", "plugin:fs|read_text_file", args({{"path", in_temp}})},
         ok(R"("from the temporary folder")")},
        {{"documentsFile", "main", "plugin:fs|read_text_file", args({{"path", in_documents}})},
         error("path not allowed on the configured file scope: " + in_documents)},
        {{"tempWrite", "main", "plugin:fs|write_text_file",
          args({{"path", in_written}, {"contents", "kept"}})},
         ok("null")},
        {{"sharedDataWrite", "main", "plugin:fs|write_text_file",
          args({{"path", in_data}, {"contents", "planted"}})},
         error("path not allowed on the configured file scope: " + in_data)},
        {{"osFamily", "main", "plugin:os|family", "{}"}, ok(R"("windows")")},
        {{"appIdentifier", "main", "plugin:app|identifier", "{}"},
         ok(json::serialize(json::string(zuvo::build_settings::app_identifier)))},
        {{"tempFolder", "main", "plugin:path|resolve_directory",
          args({{"directory", "temp"}, {"path", "zuvo_installer_lang.txt"}})},
         ok(json::serialize(json::string((f.temp / "zuvo_installer_lang.txt").string())))},
        {{"log", "main", "plugin:log|log", R"({"level":3,"message":"x"})"},
         error("Command plugin:log|log not allowed by ACL")},
        {{"windowClose", "main", "plugin:window|close", R"({"label":"main"})"},
         error("Command plugin:window|close not allowed by ACL")},
        {{"otherWindowFile", "other", "plugin:fs|read_text_file", args({{"path", in_temp}})},
         error("Command plugin:fs|read_text_file not allowed by ACL")},
    };
}

// TEST_F and TEST_P on this fixture form two suites. SetUpTestSuite runs once for each suite, but
// its guard lets only the first call start the application.
class ProgramPluginsGui : public ::testing::TestWithParam<Row> {
  protected:
    // Every suite of this file shares the one run of the application.
    static void SetUpTestSuite() {
        // std::exchange returns the old value, so only the first caller finds false and goes on.
        if (std::exchange(started_, true)) {
            return;
        }
        // The folders exist only while the pages run. Every result is copied into static members
        // before folders_.reset() removes them.
        folders_ = std::make_unique<PrivateFolders>(Folders{});
        std::vector<PageCall> calls;
        for (const auto& row : rows(Folders{})) {
            calls.push_back(row.call);
        }
        // Passing add_plugins installs the plugins as the program does, so grants and scopes are
        // the real ones.
        run_ = zuvo::shell::config::testing::run_pages(calls, zuvo::shell::add_plugins);
        // If tempWrite was refused, the file is missing, the stream fails, and written_ stays
        // empty.
        std::ifstream in(Folders{}.temp / "written.txt");
        written_.assign(std::istreambuf_iterator<char>(in), {});
        planted_ = std::filesystem::exists(Folders{}.data / "written.txt");
        folders_.reset();
    }

    static inline bool started_ = false;
    static inline std::unique_ptr<PrivateFolders> folders_;
    static inline PageRun run_;
    static inline std::string written_;
    static inline bool planted_ = false;
};

// Checks what a single row cannot: the run as a whole, and the files left on disk afterwards.
TEST_F(ProgramPluginsGui, BothPagesReportedAndOnlyTheTemporaryWriteLanded) {
    EXPECT_EQ(run_.failure, "");
    // There are two reports, one for the page "main" and one for "other", which is the only call
    // from the second window.
    EXPECT_EQ(run_.reports.size(), 2u);
    EXPECT_EQ(written_, "kept");
    EXPECT_FALSE(planted_);
}

// Looks up the report of the row's page and then the entry under the row's call name. The
// comparison is of parsed JSON, so key order and spacing do not matter.
TEST_P(ProgramPluginsGui, GrantThenScopeDecide) {
    const auto& call = GetParam().call;
    const auto page = run_.reports.find(call.page);
    ASSERT_NE(page, run_.reports.end());
    ASSERT_TRUE(page->second.contains(call.name)) << call.name;
    EXPECT_EQ(page->second.at(call.name), json::parse(GetParam().result)) << call.name;
}

// Each row's call name becomes its test name, so the names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Calls, ProgramPluginsGui, ::testing::ValuesIn(rows(Folders{})),
                         [](const auto& info) { return info.param.call.name; });

} // namespace
