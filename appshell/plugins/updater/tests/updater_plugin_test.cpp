// The updater against a loopback update server, with keys and signatures made by the
// minisign tool for each run.
#include "appshell/plugins/updater/minisign.hpp"
#include "appshell/plugins/updater/updater_plugin.hpp"
#include "appshell/testing/recording_app.hpp"
#include "common/util/base64.hpp"
#include "tools/http-server/server.hpp"

#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace appshell;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace test_http = zuvo::test_http;

// Name of the event the plugin emits while downloading; tests read its payloads, in order, from
// the recording app.
constexpr std::string_view progress_event = "updater-download-progress";
// The path the endpoint template of settings() yields for target "windows" and arch "x86_64";
// offer answers on it, and tests compare requests with it.
constexpr std::string_view check_path = "/updates/com.zuvo.client/shell/windows-x86_64";

// Reads the bytes unchanged, so binary payloads compare exactly with payload_.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates first, so rewriting the program or the payload drops what was there before.
void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Keys and signatures reach the plugin as the base64 text of their whole file, so the tool's files
// are encoded once more here.
std::string base64(std::string_view text) {
    return zuvo::base64_encode(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Standard input comes from /dev/null so the tool cannot wait on a prompt; output is dropped, and
// a non-zero exit status fails the test, naming the command.
void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " </dev/null >/dev/null 2>&1").c_str()), 0) << command;
}

// A minisign key pair in a folder of its own.
struct KeyPair {
    fs::path public_file;
    fs::path secret_file;

    // The form that settings().pubkey and decode_public_key take.
    std::string pubkey() const { return base64(read_file(public_file)); }

    // The base64 text of the signature file of `file`; `legacy` signs the file itself
    // instead of its digest.
    std::string sign(const fs::path& file, bool legacy = false,
                     std::string_view trusted = "timestamp:1 file:update.bin") const {
        // The old signature is removed first, so that a failed signing cannot hand back an earlier
        // one.
        const auto signature = fs::path(file.string() + ".minisig");
        fs::remove(signature);
        // The trusted comment becomes the signature file's third line, which the global signature
        // covers; the untrusted comment given with -c is covered by nothing.
        run(fmt::format(
            "minisign -S {} -s '{}' -m '{}' -x '{}' -t '{}' -c 'signature of the update'",
            legacy ? "-l" : "", secret_file.string(), file.string(), signature.string(), trusted));
        return base64(read_file(signature));
    }
};

// -W makes a key without a password, so signing later needs no input.
KeyPair make_key_pair(const fs::path& folder) {
    fs::create_directories(folder);
    KeyPair pair{folder / "key.pub", folder / "key.sec"};
    run(fmt::format("minisign -G -W -p '{}' -s '{}'", pair.public_file.string(),
                    pair.secret_file.string()));
    return pair;
}

// The header of the running test program: what makes a file a program of this machine.
std::string own_program_header() {
    // 64 bytes are the size of a 64-bit ELF header; every field the updater reads lies in the
    // first 20, so a 32-bit program is covered as well.
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::string header(64, '\0');
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    return header;
}

// A program of this machine, as a release is.
std::string payload_bytes() {
    // The header makes the payload pass runs_on_this_machine; 300000 filler bytes from a fixed
    // formula, the same on every run, make the download long enough for the progress test to see
    // Progress events.
    std::string bytes = own_program_header();
    for (std::uint32_t i = 0; i < 300'000; ++i) {
        bytes.push_back(static_cast<char>(i * 7919u % 251u));
    }
    return bytes;
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string name = (fs::temp_directory_path() / "updater-test-XXXXXX").string();
        // mkdtemp replaces the six X's and creates the folder; the destructor removes it with all
        // it holds.
        path = ::mkdtemp(name.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// One key pair that the updater trusts and one it does not, made once per run.
struct Keys {
    // Declared before the two key pairs, so the folder exists when their initialisers run
    // make_key_pair inside it.
    TempFolder folder;
    KeyPair update = make_key_pair(folder.path / "update");
    KeyPair other = make_key_pair(folder.path / "other");
};
// A function-local static: the tool makes the two key pairs once for the whole test program, and
// their folder stays until the program exits.
const Keys& keys() {
    static const Keys made;
    return made;
}

// The signature file's lines, to tamper with one of them.
std::vector<std::string> signature_lines(const std::string& signature_base64) {
    // getline drops each "\n", so lines come back without line ends; value() throws on text that
    // is not base64.
    const auto bytes = zuvo::base64_decode(signature_base64).value();
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every line gets its "\n" back, the last one included, a shape split_lines accepts.
std::string signature_from_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return base64(text);
}

class UpdaterTest : public ::testing::Test {
  protected:
    // The payload goes to a file so that sign() signs exactly the bytes the server hands out; the
    // program file gets mode 0754 so that tests can see the mode survive an install or a refusal.
    void SetUp() override {
        payload_file_ = folder_.path / "update.bin";
        write_file(payload_file_, payload_);
        program_folder_ = folder_.path / "bin";
        fs::create_directories(program_folder_);
        program_ = program_folder_ / "zuvo-client";
        write_file(program_, "the old program");
        fs::permissions(program_, fs::perms(0754));
        serve_file(payload_);
    }

    // All three placeholders appear: with these settings the check asks check_path with the query
    // "binaryVersion=0.9.0", and a "platforms" answer is read for "windows-x86_64".
    UpdaterSettings settings() const {
        return {.endpoints = {server_.url("/updates/com.zuvo.client/shell/"
                                          "{{target}}-{{arch}}?binaryVersion={{current_version}}")},
                .pubkey = update_key_.pubkey(),
                .current_version = "0.9.0",
                .target = "windows",
                .arch = "x86_64",
                .program = program_};
    }

    // Tests that break a download call this again so that the next download gets the file.
    void serve_file(std::string bytes) {
        server_.route("GET", "/files/update.bin", test_http::reply({.body = std::move(bytes)}));
    }

    // The single-url form of the answer; the doubled braces are literal braces for fmt.
    void offer(std::string_view version, std::string_view signature) {
        const auto answer = fmt::format(
            R"({{"version":"{}","notes":"Faster connects","pub_date":"2026-12-01T10:00:00Z","url":"{}","signature":"{}"}})",
            version, server_.url("/files/update.bin"), signature);
        server_.route("GET", std::string(check_path), test_http::reply({.body = answer}));
    }

    // invoke does not wait: the responder fulfils the promise whenever the plugin answers. The
    // promise is shared so that the responder's copy keeps it alive however long that takes.
    std::future<InvokeAnswer> start(Plugin& plugin, std::string_view command,
                                    std::string args = "{}") {
        auto promise = std::make_shared<std::promise<InvokeAnswer>>();
        auto future = promise->get_future();
        plugin.invoke(command,
                      Invocation{fmt::format("plugin:updater|{}", command),
                                 JsonArgs{std::move(args)}, "main",
                                 Responder([promise](InvokeAnswer a) { promise->set_value(a); })},
                      app_.handle);
        return future;
    }

    // On a timeout it records a failure and answers a Rejected with "no answer", so the test goes
    // on failing instead of blocking.
    static InvokeAnswer wait(std::future<InvokeAnswer> future, std::string_view command) {
        // Only a guard against a hang: every answer comes long before.
        if (future.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << command << " was never answered";
            return Rejected{"no answer"};
        }
        return future.get();
    }

    // start and wait in one: the test goes on only once the answer is there.
    InvokeAnswer call(Plugin& plugin, std::string_view command, std::string args = "{}") {
        return wait(start(plugin, command, std::move(args)), command);
    }

    // A resolved answer reads as "(resolved)", so comparing it with an expected error fails with a
    // readable value.
    static std::string error_of(const InvokeAnswer& answer) {
        const auto* rejected = std::get_if<Rejected>(&answer);
        return rejected ? rejected->error : std::string("(resolved)");
    }
    // A rejection records a failure before answering null, so a test that expects a null result
    // cannot pass on a rejection.
    static boost::json::value result_of(const InvokeAnswer& answer) {
        const auto* resolved = std::get_if<Resolved>(&answer);
        if (resolved == nullptr) {
            ADD_FAILURE() << "rejected: " << std::get<Rejected>(answer).error;
            return nullptr;
        }
        return boost::json::parse(resolved->json);
    }

    // Checks and answers the offered update's number.
    std::uint64_t check_offers(Plugin& plugin) {
        const auto offer = result_of(call(plugin, "check"));
        if (!offer.is_object()) {
            ADD_FAILURE() << "no update offered";
            return 0;
        }
        return offer.at("rid").template to_number<std::uint64_t>();
    }

    // Counts fetches of the update file, to show that a refusal came before any download.
    std::size_t download_requests() const {
        std::size_t count = 0;
        for (const auto& request : server_.requests()) {
            count += request.path == "/files/update.bin" ? 1 : 0;
        }
        return count;
    }

    // Nothing but the program file is left in its folder.
    void expect_no_leftovers() const {
        for (const auto& entry : fs::directory_iterator(program_folder_)) {
            EXPECT_EQ(entry.path(), program_) << "left behind: " << entry.path();
        }
    }

    // Every test's settings trust this key; keys().other is the one they do not.
    const KeyPair& update_key_ = keys().update;

    TempFolder folder_;
    test_http::Server server_;
    appshell::testing::RecordingHandle app_ = appshell::testing::make_recording_handle();
    std::string payload_ = payload_bytes();
    fs::path payload_file_;
    fs::path program_folder_;
    fs::path program_;
};

TEST_F(UpdaterTest, KeyIdReadsAsTheKeyFileWritesIt) {
    // The public key file's first line is its comment, which ends in the key id after the last
    // space.
    const auto text = read_file(update_key_.public_file);
    const auto comment = text.substr(0, text.find('\n'));
    // The tool leaves out leading zeros; we always write all 16 digits.
    auto written = comment.substr(comment.rfind(' ') + 1);
    // Pads to 16 digits: "ABC" becomes "0000000000000ABC", and a full 16-digit id stays as it is.
    written.insert(0, 16 - std::min<std::size_t>(written.size(), 16), '0');
    const auto key = updater::decode_public_key(base64(text));
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(updater::key_id_text(key->key_id), written) << comment;
}

TEST_F(UpdaterTest, CheckAsksTheEndpointWithItsPlaceholdersFilled) {
    offer("0.9.1", update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());

    // The answer carries the notes as "body" and pub_date as "date", adds the settings' current
    // version and a numeric rid.
    const auto offer = result_of(call(*plugin, "check"));

    ASSERT_TRUE(offer.is_object());
    EXPECT_EQ(offer.at("version"), "0.9.1");
    EXPECT_EQ(offer.at("currentVersion"), "0.9.0");
    EXPECT_EQ(offer.at("body"), "Faster connects");
    EXPECT_EQ(offer.at("date"), "2026-12-01T10:00:00Z");
    EXPECT_TRUE(offer.at("rid").is_number());
    const auto requests = server_.requests();
    // A check makes exactly one request, to the filled template.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, check_path);
    EXPECT_EQ(requests[0].query, "binaryVersion=0.9.0");
}

// An offered version, and whether it counts as newer than the current 0.9.0.
struct VersionCase {
    const char* offered;
    bool newer;
};

class CheckVersions : public UpdaterTest, public ::testing::WithParamInterface<VersionCase> {};

// A newer version comes back as an object, any other as null; the serialized result is shown on
// failure.
TEST_P(CheckVersions, OnlyAHigherPrecedenceIsAnUpdate) {
    offer(GetParam().offered, update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());

    const auto offer = result_of(call(*plugin, "check"));

    EXPECT_EQ(offer.is_object(), GetParam().newer) << boost::json::serialize(offer);
}

// By semantic-version precedence against 0.9.0: 0.10.0 is newer as numbers compare as numbers,
// 1.0.0-beta.1 as its major is higher despite the pre-release, while 0.9.0+build.7 is equal since
// build metadata does not count and 0.9.0-rc.1 comes before 0.9.0.
INSTANTIATE_TEST_SUITE_P(
    Updater, CheckVersions,
    ::testing::Values(VersionCase{"0.9.1", true}, VersionCase{"1.0.0", true},
                      VersionCase{"0.10.0", true}, VersionCase{"1.0.0-beta.1", true},
                      VersionCase{"0.9.0", false}, VersionCase{"0.9.0+build.7", false},
                      VersionCase{"0.9.0-rc.1", false}, VersionCase{"0.8.12", false}));

TEST_F(UpdaterTest, NoContentIsNoUpdate) {
    // A 204 answer without a body means no update: the check resolves to null instead of failing.
    server_.route("GET", std::string(check_path), test_http::reply({.status = 204}));
    auto plugin = make_updater_plugin(settings());

    EXPECT_TRUE(result_of(call(*plugin, "check")).is_null());
}

// `error` need only be part of the rejection's text; `name` becomes the test's name.
struct CheckFailure {
    const char* name;
    int status;
    const char* body;
    const char* error;
};

class CheckFailures : public UpdaterTest, public ::testing::WithParamInterface<CheckFailure> {};

TEST_P(CheckFailures, RejectWithTheCause) {
    server_.route("GET", std::string(check_path),
                  test_http::reply({.status = GetParam().status, .body = GetParam().body}));
    auto plugin = make_updater_plugin(settings());

    const auto error = error_of(call(*plugin, "check"));

    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// Error statuses name their status line; bodies that are no JSON or lack a field carry
// read_release's prefix. "OtherPlatformOnly" has "platforms", so only its "windows-x86_64" entry
// would count, and there is none.
INSTANTIATE_TEST_SUITE_P(
    Updater, CheckFailures,
    ::testing::Values(
        CheckFailure{"ServerError", 500, "", "answered 500 Internal Server Error"},
        CheckFailure{"NotFound", 404, "", "answered 404 Not Found"},
        CheckFailure{"NotJson", 200, "<html>", "Invalid update answer: expected value"},
        CheckFailure{"NoVersion", 200, R"({"url":"http://127.0.0.1/x","signature":"x"})",
                     "Invalid update answer: missing field `version`"},
        CheckFailure{"BadVersion", 200,
                     R"({"version":"v1.0","url":"http://127.0.0.1/x","signature":"x"})",
                     "Invalid update answer: version `v1.0`"},
        CheckFailure{"NoUrl", 200, R"({"version":"1.0.0","signature":"x"})",
                     "Invalid update answer: missing field `url`"},
        CheckFailure{
            "OtherPlatformOnly", 200,
            R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
            "no release for platform `windows-x86_64`"}),
    [](const auto& info) { return info.param.name; });

TEST_F(UpdaterTest, ThePlatformsFormIsReadForThisTarget) {
    // Only the "windows-x86_64" entry is read; the "darwin-aarch64" values lead nowhere, so a
    // finished install shows that url and signature came from the right entry.
    const auto answer = fmt::format(
        R"({{"version":"1.0.0","platforms":{{"windows-x86_64":{{"url":"{}","signature":"{}"}},"darwin-aarch64":{{"url":"x","signature":"y"}}}}}})",
        server_.url("/files/update.bin"), update_key_.sign(payload_file_));
    server_.route("GET", std::string(check_path), test_http::reply({.body = answer}));
    auto plugin = make_updater_plugin(settings());

    const auto rid = check_offers(*plugin);
    const auto installed =
        call(*plugin, "download_and_install", fmt::format(R"({{"rid":{}}})", rid));

    EXPECT_TRUE(result_of(installed).is_null());
    EXPECT_TRUE(read_file(program_) == payload_) << "the update is not installed";
}

TEST_F(UpdaterTest, AFailingEndpointHandsOverToTheNext) {
    offer("1.0.0", update_key_.sign(payload_file_));
    auto with_two = settings();
    // The first endpoint, placed ahead of the good one, is a path the server has no route for; the
    // check still succeeds through the second, and the first request shows the order in which they
    // were tried.
    with_two.endpoints.insert(with_two.endpoints.begin(), server_.url("/broken/{{target}}"));
    auto plugin = make_updater_plugin(with_two);

    const auto offer = result_of(call(*plugin, "check"));

    EXPECT_TRUE(offer.is_object());
    EXPECT_EQ(server_.requests().front().path, "/broken/windows");
}

// Download and install: what is installed, and the progress the page sees.
TEST_F(UpdaterTest, InstallReplacesTheProgramFileAndReportsProgressInOrder) {
    offer("1.0.0", update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());
    const auto rid = check_offers(*plugin);

    const auto installed =
        call(*plugin, "download_and_install", fmt::format(R"({{"rid":{}}})", rid));

    EXPECT_TRUE(result_of(installed).is_null());
    EXPECT_TRUE(read_file(program_) == payload_) << "the update is not installed";
    // The staged file takes the old program's mode, 0754, before the rename.
    EXPECT_EQ(fs::status(program_).permissions(), fs::perms(0754));
    expect_no_leftovers();

    const auto events = app_.app->events_named(progress_event);
    // At least Started, one Progress and Finished.
    ASSERT_GE(events.size(), 3u);
    const auto first = boost::json::parse(events.front().payload_json);
    EXPECT_EQ(first,
              boost::json::parse(fmt::format(
                  R"({{"event":"Started","data":{{"contentLength":{}}}}})", payload_.size())));
    std::uint64_t received = 0;
    // Every event between the first and the last must be Progress, and their chunk lengths must
    // add up to the payload's size, so no byte is missed or counted twice.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        const auto progress = boost::json::parse(events[i].payload_json);
        ASSERT_EQ(progress.at("event"), "Progress");
        received += progress.at("data").at("chunkLength").template to_number<std::uint64_t>();
    }
    EXPECT_EQ(received, payload_.size());
    EXPECT_EQ(boost::json::parse(events.back().payload_json),
              boost::json::parse(R"({"event":"Finished"})"));
}

TEST_F(UpdaterTest, AnUnannouncedLengthStartsWithNull) {
    server_.route("GET", "/files/update.bin",
                  [this](test_http::Exchange& ex) -> boost::asio::awaitable<void> {
                      test_http::Headers headers;
                      // Without a Content-Length header the body goes out chunked, so the plugin
                      // has no length to announce.
                      const bool sent = co_await ex.send_head(200, std::move(headers)); // chunked
                      if (sent) {
                          // The body comes in two parts: the first half, then the rest.
                          const std::string_view half(payload_.data(), payload_.size() / 2);
                          co_await ex.send_body(half);
                          co_await ex.send_body(std::string_view(payload_).substr(half.size()));
                      }
                  });
    offer("1.0.0", update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());
    const auto rid = check_offers(*plugin);

    const auto installed =
        call(*plugin, "download_and_install", fmt::format(R"({{"rid":{}}})", rid));

    EXPECT_TRUE(result_of(installed).is_null());
    const auto events = app_.app->events_named(progress_event);
    ASSERT_FALSE(events.empty());
    // contentLength is present and null, neither absent nor zero.
    EXPECT_EQ(boost::json::parse(events.front().payload_json),
              boost::json::parse(R"({"event":"Started","data":{"contentLength":null}})"));
}

TEST_F(UpdaterTest, DownloadThenInstallInTwoSteps) {
    offer("1.0.0", update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());
    const auto rid = check_offers(*plugin);
    const auto args = fmt::format(R"({{"rid":{}}})", rid);

    // install before download is refused with a text containing "not been downloaded".
    EXPECT_NE(error_of(call(*plugin, "install", args)).find("not been downloaded"),
              std::string::npos);
    EXPECT_TRUE(result_of(call(*plugin, "download", args)).is_null());
    // download alone leaves the program as it was; only install replaces it.
    EXPECT_EQ(read_file(program_), "the old program");
    EXPECT_TRUE(result_of(call(*plugin, "install", args)).is_null());

    EXPECT_TRUE(read_file(program_) == payload_) << "the update is not installed";
    expect_no_leftovers();
}

struct RefusedCall {
    const char* name;
    const char* command;
    const char* args;
    const char* error;
};

class RefusedCalls : public UpdaterTest, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(RefusedCalls, NameTheirFault) {
    offer("1.0.0", update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());
    // A check first, so that rids exist; 42 in the rows is one no check issued.
    check_offers(*plugin);

    const auto error = error_of(call(*plugin, GetParam().command, GetParam().args));

    EXPECT_EQ(error, GetParam().error);
    // Every refusal here comes before any fetch.
    EXPECT_EQ(download_requests(), 0u);
}

// Argument errors name the argument and the command; a body that is no object reads like one
// without "rid".
INSTANTIATE_TEST_SUITE_P(
    Updater, RefusedCalls,
    ::testing::Values(
        RefusedCall{"UnknownRid", "download_and_install", R"({"rid":42})", "No update with id 42"},
        RefusedCall{"UnknownRidInstall", "install", R"({"rid":42})", "No update with id 42"},
        RefusedCall{"MissingRid", "download", "{}",
                    "invalid args `rid` for command `download`: command download missing "
                    "required key rid"},
        RefusedCall{"TextRid", "download_and_install", R"({"rid":"1"})",
                    "invalid args `rid` for command `download_and_install`: invalid type: "
                    "string \"1\", expected u64"},
        RefusedCall{"NegativeRid", "install", R"({"rid":-1})",
                    "invalid args `rid` for command `install`: invalid value: integer `-1`, "
                    "expected u64"},
        RefusedCall{"BodyNotAnObject", "download", "[1]",
                    "invalid args `rid` for command `download`: command download missing "
                    "required key rid"}),
    [](const auto& info) { return info.param.name; });

// An empty file is no program: it verifies, and the program stays.
TEST_F(UpdaterTest, AnEmptyFileVerifiesUnderBothAlgorithms) {
    // Both the signed file and the served one are empty.
    write_file(payload_file_, "");
    serve_file("");
    // Each algorithm in turn with a fresh plugin and the program rewritten, so neither pass
    // depends on the other.
    for (const bool legacy : {false, true}) {
        write_file(program_, "the old program");
        offer("1.0.0", update_key_.sign(payload_file_, legacy));
        auto plugin = make_updater_plugin(settings());
        const auto rid = check_offers(*plugin);

        const auto answer =
            call(*plugin, "download_and_install", fmt::format(R"({{"rid":{}}})", rid));

        // The empty file's signature passes; the refusal comes from runs_on_this_machine, as the
        // file has no ELF header.
        EXPECT_EQ(error_of(answer), fmt::format("The update is not a program for this machine; "
                                                "{} stays as it is",
                                                program_.string()))
            << (legacy ? "legacy" : "prehashed");
        EXPECT_EQ(read_file(program_), "the old program");
    }
}

// Verified files that would leave a program that cannot start: each is refused before it
// takes the program's place, in one step or in two, and the program stays as it was.
struct NotAProgram {
    const char* name;
    std::string (*file)();
    // Makes the test framework print the row's name instead of a function pointer.
    friend std::ostream& operator<<(std::ostream& out, const NotAProgram& c) {
        return out << c.name;
    }
};

// The running program's header with one of its bytes changed.
std::string own_header_with(std::size_t at, char value) {
    auto header = own_program_header();
    header[at] = value;
    // 1000 filler bytes follow so that the file is longer than any ELF header: only the changed
    // byte can make it fail.
    return header + std::string(1000, 'x');
}

class NotAPrograms : public UpdaterTest, public ::testing::WithParamInterface<NotAProgram> {};

TEST_P(NotAPrograms, AreNeverInstalled) {
    const auto file = GetParam().file();
    write_file(payload_file_, file);
    serve_file(file);
    offer("1.0.0", update_key_.sign(payload_file_));
    const auto refusal = fmt::format(
        "The update is not a program for this machine; {} stays as it is", program_.string());
    // Once in one step and once as download then install, with a fresh plugin each time; the
    // refusal text is the same either way.
    for (const bool in_two_steps : {false, true}) {
        auto plugin = make_updater_plugin(settings());
        const auto rid = fmt::format(R"({{"rid":{}}})", check_offers(*plugin));
        if (in_two_steps) {
            EXPECT_TRUE(result_of(call(*plugin, "download", rid)).is_null());
            EXPECT_EQ(error_of(call(*plugin, "install", rid)), refusal);
        } else {
            EXPECT_EQ(error_of(call(*plugin, "download_and_install", rid)), refusal);
        }
        EXPECT_EQ(read_file(program_), "the old program");
        // The mode stays 0754, as the program file is never replaced.
        EXPECT_EQ(fs::status(program_).permissions(), fs::perms(0754));
    }
    // The refused staged file is removed in both ways.
    expect_no_leftovers();
}

// The texts and the 18-byte header fail before any field is read: 18 bytes are fewer than a 32-bit
// ELF header's 52. 3 - x turns 1 into 2 and 2 into 1, the two values EI_CLASS and EI_DATA can
// hold, so those rows always name the other class or byte order.
INSTANTIATE_TEST_SUITE_P(
    Updater, NotAPrograms,
    ::testing::Values(
        // What the stand-in update server hands out by default.
        NotAProgram{"AShortText", [] { return std::string("fake program release 1.0.1\n"); }},
        NotAProgram{"AScript", [] { return std::string("#!/bin/sh\nexit 0\n"); }},
        NotAProgram{"AHeaderCutShort", [] { return own_program_header().substr(0, 18); }},
        // EI_CLASS: the other word size.
        NotAProgram{"OfTheOtherWordSize",
                    [] { return own_header_with(4, 3 - own_program_header()[4]); }},
        // EI_DATA: the other byte order.
        NotAProgram{"OfTheOtherByteOrder",
                    [] { return own_header_with(5, 3 - own_program_header()[5]); }},
        // e_type: a relocatable object and a core file.
        NotAProgram{"AnObjectFile", [] { return own_header_with(16, 1); }},
        NotAProgram{"ACoreFile", [] { return own_header_with(16, 4); }},
        // e_machine: another processor.
        NotAProgram{"ForAnotherProcessor",
                    [] {
                        // XOR with 0x40 changes one bit of e_machine's first byte, so the machine
                        // always differs from this one while class, order and type stay.
                        return own_header_with(18,
                                               static_cast<char>(own_program_header()[18] ^ 0x40));
                    }}),
    [](const auto& info) { return info.param.name; });

// A build's own program file (a demo or test build runs from it): no update replaces it,
// however it is named, and nothing is fetched for it.
struct BuildOutput {
    const char* name;
    // The build's file, made beside the program file.
    fs::path (*make)(const fs::path& program);
    // Whether all three commands must be refused for this row.
    bool refused;
    friend std::ostream& operator<<(std::ostream& out, const BuildOutput& c) {
        return out << c.name;
    }
};

// Where a row makes its build's file: outside the program's own folder.
fs::path beside(const fs::path& program) {
    // The parent of the program's folder, the test's own temporary folder, so a file made here
    // never counts as a leftover beside the program.
    return program.parent_path().parent_path() / "built";
}

class BuildOutputs : public UpdaterTest, public ::testing::WithParamInterface<BuildOutput> {};

TEST_P(BuildOutputs, AreLeftAlone) {
    offer("1.0.0", update_key_.sign(payload_file_));
    auto with_build = settings();
    with_build.build_output = GetParam().make(program_);
    const auto refusal =
        fmt::format("Updates do not replace a program file made by a build: {}", program_.string());
    auto plugin = make_updater_plugin(with_build);
    const auto rid = fmt::format(R"({{"rid":{}}})", check_offers(*plugin));

    const auto answer = call(*plugin, "download_and_install", rid);

    // Refused: all three commands give the same text, nothing is fetched and the program keeps its
    // content.
    if (GetParam().refused) {
        EXPECT_EQ(error_of(answer), refusal);
        EXPECT_EQ(error_of(call(*plugin, "download", rid)), refusal);
        EXPECT_EQ(error_of(call(*plugin, "install", rid)), refusal);
        EXPECT_EQ(read_file(program_), "the old program");
        EXPECT_EQ(download_requests(), 0u);
    } else {
        EXPECT_TRUE(result_of(answer).is_null());
        EXPECT_TRUE(read_file(program_) == payload_) << "the update is not installed";
    }
}

// The program path itself, a symbolic link to it (stat follows links) and a hard link all share
// its device and inode, so they are refused; a copy with equal content has an inode of its own,
// and a missing file fails stat, so both install.
INSTANTIATE_TEST_SUITE_P(Updater, BuildOutputs,
                         ::testing::Values(BuildOutput{"TheProgramItself",
                                                       [](const fs::path& p) { return p; }, true},
                                           BuildOutput{"ALinkToIt",
                                                       [](const fs::path& p) {
                                                           fs::create_symlink(p, beside(p));
                                                           return beside(p);
                                                       },
                                                       true},
                                           BuildOutput{"AHardLinkToIt",
                                                       [](const fs::path& p) {
                                                           fs::create_hard_link(p, beside(p));
                                                           return beside(p);
                                                       },
                                                       true},
                                           BuildOutput{"AnotherFile",
                                                       [](const fs::path& p) {
                                                           write_file(beside(p), "the old program");
                                                           return beside(p);
                                                       },
                                                       false},
                                           BuildOutput{"AMissingFile", beside, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(UpdaterTest, OneDownloadAtATime) {
    // Shared so that the server's handler keeps the flag alive; the handler sends the head, then
    // polls the flag every 10 ms before sending the body.
    auto release = std::make_shared<std::atomic<bool>>(false);
    server_.route(
        "GET", "/files/update.bin",
        [this, release](test_http::Exchange& ex) -> boost::asio::awaitable<void> {
            test_http::Headers headers{{"Content-Length", std::to_string(payload_.size())}};
            const bool sent = co_await ex.send_head(200, std::move(headers));
            while (sent && !release->load()) {
                co_await ex.sleep(10ms);
            }
            co_await ex.send_body(payload_);
        });
    offer("1.0.0", update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());
    const auto args = fmt::format(R"({{"rid":{}}})", check_offers(*plugin));

    // The first download is left running while the second is asked for.
    auto first = start(*plugin, "download_and_install", args);
    const auto second = call(*plugin, "download_and_install", args);
    // Released only after the second has its answer, so the first cannot have finished by then.
    release->store(true);

    EXPECT_EQ(error_of(second), "An update is already being downloaded or installed");
    EXPECT_TRUE(result_of(wait(std::move(first), "download_and_install")).is_null());
    EXPECT_TRUE(read_file(program_) == payload_) << "the update is not installed";
}

TEST_F(UpdaterTest, AnUnreadableKeyRefusesEveryCommand) {
    offer("1.0.0", update_key_.sign(payload_file_));
    auto broken = settings();
    // The line "not a key" is not base64, so the key fails to decode and every command is refused
    // with that text.
    broken.pubkey = base64("untrusted comment: minisign public key\nnot a key\n");
    auto plugin = make_updater_plugin(broken);

    const auto error = error_of(call(*plugin, "check"));

    EXPECT_TRUE(error.starts_with("Invalid update public key: the key line is not base64"))
        << error;
    // Not even the check reaches the server.
    EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(UpdaterTest, AnAnnouncedLengthOverTheLimitIsRefusedUnread) {
    server_.route("GET", "/files/update.bin",
                  [](test_http::Exchange& ex) -> boost::asio::awaitable<void> {
                      // 4000000000 bytes are announced and the connection closes without a body:
                      // the length alone must cause the refusal, before any Started event and with
                      // no staged file left.
                      test_http::Headers headers{{"Content-Length", "4000000000"}};
                      co_await ex.send_head(200, std::move(headers));
                      ex.close();
                  });
    offer("1.0.0", update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());
    const auto rid = check_offers(*plugin);

    const auto error =
        error_of(call(*plugin, "download_and_install", fmt::format(R"({{"rid":{}}})", rid)));

    EXPECT_NE(error.find("the update is larger than"), std::string::npos) << error;
    EXPECT_TRUE(app_.app->events_named(progress_event).empty());
    EXPECT_EQ(read_file(program_), "the old program");
    expect_no_leftovers();
}

TEST_F(UpdaterTest, ABrokenOffDownloadLeavesTheProgramAlone) {
    server_.route(
        "GET", "/files/update.bin",
        [this](test_http::Exchange& ex) -> boost::asio::awaitable<void> {
            test_http::Headers headers{{"Content-Length", std::to_string(payload_.size())}};
            const bool sent = co_await ex.send_head(200, std::move(headers));
            if (sent) {
                // Only the first 1000 of the announced bytes arrive before the connection closes.
                co_await ex.send_body(std::string_view(payload_).substr(0, 1000));
            }
            ex.close();
        });
    offer("1.0.0", update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());
    const auto rid = check_offers(*plugin);

    const auto error =
        error_of(call(*plugin, "download_and_install", fmt::format(R"({{"rid":{}}})", rid)));

    EXPECT_TRUE(error.starts_with("Update download failed: ")) << error;
    EXPECT_EQ(read_file(program_), "the old program");
    // The partial staged file is removed with the failed download.
    expect_no_leftovers();
}

// Servers that stall or trickle: every wait ends within its bound, with the
// download's failure text, and the updater is free again afterwards.
TEST_F(UpdaterTest, ACheckAgainstASilentServerEndsWithinItsBound) {
    server_.route(
        "GET", std::string(check_path),
        [](test_http::Exchange& ex) -> boost::asio::awaitable<void> { co_await ex.sleep(1h); });
    auto bounded = settings();
    bounded.bounds.check = 300ms;
    auto plugin = make_updater_plugin(bounded);

    const auto error = error_of(call(*plugin, "check"));

    EXPECT_TRUE(error.starts_with("Update check failed: ")) << error;
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;
}

TEST_F(UpdaterTest, AResponseHeadThatNeverComesEndsTheDownloadAndFreesTheUpdater) {
    // No head ever comes: after the 2 s head bound the download fails with no progress event and
    // no staged file, and a second call, once the route serves the file, installs, so the failure
    // left the updater free.
    offer("1.0.0", update_key_.sign(payload_file_));
    server_.route(
        "GET", "/files/update.bin",
        [](test_http::Exchange& ex) -> boost::asio::awaitable<void> { co_await ex.sleep(1h); });
    // Room for the second download's head on a busy machine.
    auto bounded = settings();
    bounded.bounds.head = 2s;
    auto plugin = make_updater_plugin(bounded);
    const auto args = fmt::format(R"({{"rid":{}}})", check_offers(*plugin));

    const auto error = error_of(call(*plugin, "download_and_install", args));

    EXPECT_EQ(error, fmt::format("Update download failed: error sending request for url ({}): "
                                 "operation timed out",
                                 server_.url("/files/update.bin")));
    EXPECT_TRUE(app_.app->events_named(progress_event).empty());
    expect_no_leftovers();
    serve_file(payload_);
    EXPECT_TRUE(result_of(call(*plugin, "download_and_install", args)).is_null());
    EXPECT_TRUE(read_file(program_) == payload_) << "the update is not installed";
}

TEST_F(UpdaterTest, ABodyTrickledUnderTheMinimumRateEndsTheDownload) {
    // One byte at a time, never silent for long enough to stall.
    server_.route(
        "GET", "/files/update.bin",
        [this](test_http::Exchange& ex) -> boost::asio::awaitable<void> {
            // One byte every 20 ms is about 50 bytes per second: data comes far more often than
            // the default 60 s silence bound, so only the rate check can end the download.
            test_http::Headers headers{{"Content-Length", std::to_string(payload_.size())}};
            bool open = co_await ex.send_head(200, std::move(headers));
            for (std::size_t sent = 0; open && sent < payload_.size(); ++sent) {
                open = co_await ex.send_body(std::string_view(payload_).substr(sent, 1));
                co_await ex.sleep(20ms);
            }
        });
    offer("1.0.0", update_key_.sign(payload_file_));
    auto bounded = settings();
    // After 200 ms the average must reach 65536 bytes per second (64 × 1024), the number the error
    // text names.
    bounded.bounds.rate_grace = 200ms;
    bounded.bounds.min_rate = 64 * 1024;
    auto plugin = make_updater_plugin(bounded);
    const auto args = fmt::format(R"({{"rid":{}}})", check_offers(*plugin));

    const auto error = error_of(call(*plugin, "download_and_install", args));

    EXPECT_EQ(error, "Update download failed: request or response body error: the body came "
                     "slower than 65536 bytes per second");
    EXPECT_EQ(read_file(program_), "the old program");
    expect_no_leftovers();
    // With the route serving the whole file again, the next download installs.
    serve_file(payload_);
    EXPECT_TRUE(result_of(call(*plugin, "download_and_install", args)).is_null());
}

// Files left beside the program by earlier runs (killed mid-download, or ended before
// installing) go before a new download; nothing else there does.
TEST_F(UpdaterTest, StagedFilesOfEarlierRunsAreRemovedBeforeADownload) {
    // This name is the staged prefix plus six characters and must go; the three others have seven
    // characters, lack the leading dot or carry another program's name, and stay.
    const auto stale = program_folder_ / ".zuvo-client.update-a1B2c3";
    write_file(stale, std::string(100'000, 'x'));
    const std::vector<fs::path> others{program_folder_ / ".zuvo-client.update-longer1",
                                       program_folder_ / "zuvo-client.update-a1B2c3",
                                       program_folder_ / ".other-tool.update-a1B2c3"};
    for (const auto& other : others) {
        write_file(other, "not a staged update");
    }
    // A folder with a staged name is no regular file and stays.
    fs::create_directory(program_folder_ / ".zuvo-client.update-d4E5f6");
    offer("1.0.0", update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());
    const auto rid = check_offers(*plugin);

    EXPECT_TRUE(
        result_of(call(*plugin, "download_and_install", fmt::format(R"({{"rid":{}}})", rid)))
            .is_null());

    EXPECT_FALSE(fs::exists(stale));
    for (const auto& other : others) {
        EXPECT_EQ(read_file(other), "not a staged update") << other;
    }
    EXPECT_TRUE(fs::is_directory(program_folder_ / ".zuvo-client.update-d4E5f6"));
}

// An update file is as large as a program: one left by an earlier run goes at
// start-up, not only at the next download. A file some run still holds stays.
TEST_F(UpdaterTest, StagedFilesOfEarlierRunsAreRemovedAtStartUp) {
    const auto stale = program_folder_ / ".zuvo-client.update-a1B2c3";
    write_file(stale, std::string(100'000, 'x'));
    const auto held = program_folder_ / ".zuvo-client.update-h0LD3n";
    write_file(held, "another run's download");
    // The test holds an exclusive lock on this file through its own descriptor, so the updater's
    // non-blocking lock fails and the file counts as held by a running run.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto other = program_folder_ / ".other-tool.update-a1B2c3";
    write_file(other, "not a staged update");

    auto plugin = make_updater_plugin(settings());
    // setup alone, with no command, clears the stale file.
    plugin->setup(app_.handle);

    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(read_file(held), "another run's download");
    EXPECT_EQ(read_file(other), "not a staged update");
    ::close(holder);
}

TEST_F(UpdaterTest, ADownloadWaitingForInstallOutlivesTheNextDownload) {
    offer("1.0.0", update_key_.sign(payload_file_));
    auto plugin = make_updater_plugin(settings());
    const auto first = fmt::format(R"({{"rid":{}}})", check_offers(*plugin));
    // Two checks give two rids for the same release.
    const auto second = fmt::format(R"({{"rid":{}}})", check_offers(*plugin));

    EXPECT_TRUE(result_of(call(*plugin, "download", first)).is_null());
    // Downloading the second must not discard the first's staged file: installing the first still
    // succeeds afterwards.
    EXPECT_TRUE(result_of(call(*plugin, "download", second)).is_null());

    EXPECT_TRUE(result_of(call(*plugin, "install", first)).is_null());
    EXPECT_TRUE(read_file(program_) == payload_) << "the update is not installed";
}

// Signatures: what passes and what is refused, over both algorithms.
struct SignatureCase {
    const char* name;
    bool legacy;
    // Makes the signature field from a good signature of the payload.
    std::string (*signature)(const std::string& good, const fs::path& payload, bool legacy);
    // The file the server hands out, from the payload.
    std::string (*served)(std::string payload);
    // Empty: the update installs; else a part of the rejection's text.
    const char* error;
    // Header faults must stop before the fetch, so those rows expect no download at all.
    bool downloads; // whether the file is fetched at all
};

// Each signature helper takes a good signature of the payload and returns the signature field to
// offer.
std::string as_signed(const std::string& good, const fs::path&, bool) {
    return good;
}
std::string unchanged(std::string payload) {
    return payload;
}
std::string flip_one_byte(std::string payload) {
    // Flips the lowest bit of the byte a third of the way in, so the served file differs from the
    // signed one in exactly one byte.
    payload[payload.size() / 3] ^= 0x01;
    return payload;
}
std::string other_file_signed(const std::string&, const fs::path& payload, bool legacy) {
    // A valid signature by the update key, but of other content: the header checks pass and only
    // the file check can fail.
    const auto other = payload.parent_path() / "other.bin";
    write_file(other, "another file");
    return keys().update.sign(other, legacy);
}
std::string other_key_signed(const std::string&, const fs::path& payload, bool legacy) {
    // Signed by the key the updater does not trust; its id differs, so the refusal comes before
    // any download.
    return keys().other.sign(payload, legacy);
}
std::string key_id_forged(const std::string&, const fs::path& payload, bool legacy) {
    // Another key's signature that claims the update key's id.
    auto lines = signature_lines(keys().other.sign(payload, legacy));
    const auto key = updater::decode_public_key(keys().update.pubkey()).value();
    auto bytes = zuvo::base64_decode(lines[1]).value();
    // The id sits at bytes 2 to 9 of the signature line, after the two algorithm bytes; with it
    // overwritten the id check passes and the global signature, made by the other key, must fail.
    std::copy(key.key_id.begin(), key.key_id.end(), bytes.begin() + 2);
    lines[1] = zuvo::base64_encode(bytes);
    return signature_from_lines(lines);
}
std::string untrusted_comment_changed(const std::string& good, const fs::path&, bool) {
    // The untrusted comment is covered by no signature, so this still installs.
    auto lines = signature_lines(good);
    lines[0] = "untrusted comment: rewritten by someone";
    return signature_from_lines(lines);
}
std::string untrusted_comment_without_blank(const std::string& good, const fs::path&, bool) {
    // Without its blank the prefix no longer matches, so the file is refused as no signature at
    // all.
    auto lines = signature_lines(good);
    lines[0] = "untrusted comment:signature of the update";
    return signature_from_lines(lines);
}
std::string trusted_comment_changed(const std::string& good, const fs::path&, bool) {
    // The global signature covers the trusted comment, so the refusal comes before any download.
    auto lines = signature_lines(good);
    lines[2] = "trusted comment: timestamp:2 file:other.bin";
    return signature_from_lines(lines);
}
std::string algorithm_switched(const std::string& good, const fs::path&, bool) {
    // The same signature bytes claimed for the other algorithm.
    auto lines = signature_lines(good);
    auto bytes = zuvo::base64_decode(lines[1]).value();
    // Swaps 'D' and 'd' in the second algorithm byte and keeps the rest, so a signature of the
    // digest is checked against the file, or one of the file against the digest.
    bytes[1] = bytes[1] == 'D' ? 'd' : 'D';
    lines[1] = zuvo::base64_encode(bytes);
    return signature_from_lines(lines);
}
std::string not_a_signature(const std::string&, const fs::path&, bool) {
    // One line where four are needed.
    return base64("untrusted comment: nothing\n");
}

class Signatures : public UpdaterTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(Signatures, OnlyAVerifiedFileIsInstalled) {
    const auto& c = GetParam();
    serve_file(c.served(payload_));
    // The good signature is made with the row's algorithm, then changed by the row's function.
    offer("1.0.0", c.signature(update_key_.sign(payload_file_, c.legacy), payload_file_, c.legacy));
    auto plugin = make_updater_plugin(settings());
    const auto rid = check_offers(*plugin);

    const auto answer = call(*plugin, "download_and_install", fmt::format(R"({{"rid":{}}})", rid));

    if (std::string_view(c.error).empty()) {
        EXPECT_TRUE(result_of(answer).is_null());
        EXPECT_TRUE(read_file(program_) == payload_) << "the update is not installed";
    } else {
        EXPECT_NE(error_of(answer).find(c.error), std::string::npos) << error_of(answer);
        EXPECT_EQ(read_file(program_), "the old program");
        EXPECT_EQ(fs::status(program_).permissions(), fs::perms(0754));
    }
    // Faults found in the header stop before the fetch; faults in the file show only after it.
    EXPECT_EQ(download_requests(), c.downloads ? 1u : 0u);
    expect_no_leftovers();
}

// Parts of verify_message's and verify_signature_header's texts.
constexpr const char* mismatch = "signature does not match the downloaded file";
constexpr const char* trusted = "trusted comment does not verify";

// Changed trusted comments, other keys and forged ids fail verify_signature_header before a fetch;
// tampered files, other files and switched algorithms fail only after the download.
INSTANTIATE_TEST_SUITE_P(
    Updater, Signatures,
    ::testing::Values(
        SignatureCase{"Prehashed", false, as_signed, unchanged, "", true},
        SignatureCase{"Legacy", true, as_signed, unchanged, "", true},
        SignatureCase{"PrehashedUntrustedCommentChanged", false, untrusted_comment_changed,
                      unchanged, "", true},
        SignatureCase{"LegacyUntrustedCommentChanged", true, untrusted_comment_changed, unchanged,
                      "", true},
        SignatureCase{"PrehashedTamperedFile", false, as_signed, flip_one_byte, mismatch, true},
        SignatureCase{"LegacyTamperedFile", true, as_signed, flip_one_byte, mismatch, true},
        SignatureCase{"PrehashedOtherFile", false, other_file_signed, unchanged, mismatch, true},
        SignatureCase{"LegacyOtherFile", true, other_file_signed, unchanged, mismatch, true},
        SignatureCase{"PrehashedAsLegacy", false, algorithm_switched, unchanged, mismatch, true},
        SignatureCase{"LegacyAsPrehashed", true, algorithm_switched, unchanged, mismatch, true},
        SignatureCase{"PrehashedTrustedCommentChanged", false, trusted_comment_changed, unchanged,
                      trusted, false},
        SignatureCase{"LegacyTrustedCommentChanged", true, trusted_comment_changed, unchanged,
                      trusted, false},
        SignatureCase{"OtherKey", false, other_key_signed, unchanged, "is signed with key", false},
        SignatureCase{"LegacyOtherKey", true, other_key_signed, unchanged, "is signed with key",
                      false},
        SignatureCase{"ForgedKeyId", false, key_id_forged, unchanged, trusted, false},
        SignatureCase{"NotASignature", false, not_a_signature, unchanged,
                      "Invalid update signature", false},
        SignatureCase{"UntrustedCommentWithoutItsBlank", false, untrusted_comment_without_blank,
                      unchanged, "Invalid update signature", false}),
    [](const auto& info) { return info.param.name; });

// A key of small order (here the identity) under which R the identity and S zero verify
// for any file, and a signature file made that way, over the file or its digest.
std::string small_order_pubkey() {
    // The key line: "Ed", eight id bytes, then the 32-byte key, whose first byte is 1 and the rest
    // zero; resize pads the line to 42 bytes.
    std::vector<std::uint8_t> line{'E', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    line.resize(2 + 8 + 32);
    return base64("untrusted comment: minisign public key 0000000000000000\n" +
                  zuvo::base64_encode(line) + "\n");
}
std::string forged_signature(bool legacy) {
    std::vector<std::uint8_t> forgery(64);
    forgery[0] = 1;
    // The second byte picks the file or its digest; the eight id bytes stay zero like the key's,
    // so the ids match and the global signature is what must refuse.
    std::vector<std::uint8_t> line{'E', legacy ? std::uint8_t('d') : std::uint8_t('D')};
    line.resize(2 + 8);
    line.insert(line.end(), forgery.begin(), forgery.end());
    // The same 64 bytes serve as the signature and as the global signature.
    return signature_from_lines({"untrusted comment: forged", zuvo::base64_encode(line),
                                 "trusted comment: timestamp:1 file:update.bin",
                                 zuvo::base64_encode(forgery)});
}

class SmallOrderKeys : public UpdaterTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SmallOrderKeys, VerifyNoForgery) {
    offer("1.0.0", forged_signature(GetParam()));
    auto forgeable = settings();
    forgeable.pubkey = small_order_pubkey();
    auto plugin = make_updater_plugin(forgeable);
    const auto rid = check_offers(*plugin);

    const auto answer = call(*plugin, "download_and_install", fmt::format(R"({{"rid":{}}})", rid));

    // The refusal is the trusted-comment one, before any download: the forgery must fail at the
    // first signature checked.
    EXPECT_NE(error_of(answer).find(trusted), std::string::npos) << error_of(answer);
    EXPECT_EQ(read_file(program_), "the old program");
    EXPECT_EQ(download_requests(), 0u);
}

// Bool gives false, then true, named Prehashed and Legacy.
INSTANTIATE_TEST_SUITE_P(Updater, SmallOrderKeys, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Legacy" : "Prehashed"; });

} // namespace
