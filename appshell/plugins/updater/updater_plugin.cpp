/*
 * Serves the page's updater commands "check", "download", "download_and_install" and "install"
 * from one shared UpdaterState. make_updater_plugin resolves that state once, and every command
 * first passes not_ready. A successful check stores a newer release under a fresh number, which
 * the page uses in later calls. A download copies that release out under the state's mutex, marks
 * the plugin busy and runs as a spawned task. The task either installs the verified file at once
 * or keeps it on the offer for "install". The mutex guards the offers, the counter and the busy
 * flag.
 */
#include "appshell/plugins/updater/updater_plugin.hpp"

#include "appshell/core/command_arguments.hpp"
#include "appshell/core/process_control.hpp"
#include "appshell/core/task_runtime.hpp"
#include "appshell/plugins/updater/install_rules.hpp"
#include "appshell/plugins/updater/minisign.hpp"
#include "appshell/plugins/updater/program_file.hpp"
#include "appshell/plugins/updater/update_check.hpp"
#include "appshell/plugins/updater/update_download.hpp"
#include "common/json/writer.hpp"
#include "common/util/exception_text.hpp"

#include <fmt/format.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/utsname.h>

namespace appshell {

namespace {

using updater::Release;
using updater::StagedFile;
namespace json = zuvo::json;
namespace http = zuvo::http;

constexpr std::string_view progress_event = "updater-download-progress";
// Offered updates the page may still refer to; older ones are forgotten.
constexpr std::size_t max_kept_updates = 16;

// Used only when the settings leave arch empty; if uname fails, "x86_64" is used.
std::string machine_arch() {
    utsname names{};
    return ::uname(&names) == 0 ? std::string(names.machine) : std::string("x86_64");
}

// An offered update, known to the page by its number, with its verified file once
// "download" has fetched it.
struct OfferedUpdate {
    Release release;
    // Null until a plain "download" finishes for this offer; "install" moves it out, so it is used
    // at most once.
    std::shared_ptr<StagedFile> downloaded;
};

struct UpdaterState {
    UpdaterSettings settings;
    std::expected<updater::PublicKey, std::string> key;
    std::expected<void, std::string> program_found;
    std::expected<zuvo::SemVer, std::string> current;
    // Both start as errors so that clients never created read as not ready; make_updater_plugin
    // replaces both.
    std::expected<http::Client, http::HttpError> check_client = std::unexpected(http::HttpError{});
    std::expected<http::Client, http::HttpError> download_client =
        std::unexpected(http::HttpError{});

    std::mutex mutex;
    std::map<std::uint64_t, OfferedUpdate> offered;
    // Numbers start at 1 and only grow, so the map's order is the offers' age.
    std::uint64_t next_rid = 1;
    bool busy = false; // a download or install is running
};
using SharedState = std::shared_ptr<UpdaterState>;

std::string progress_json(const updater::DownloadProgress& progress) {
    using Kind = updater::DownloadProgress::Kind;
    json::Object event;
    switch (progress.kind) {
    case Kind::started:
        event.push_back({"event", "Started"});
        event.push_back({"data", json::Object{{"contentLength", progress.content_length}}});
        break;
    case Kind::progress:
        event.push_back({"event", "Progress"});
        event.push_back({"data", json::Object{{"chunkLength", progress.chunk_length}}});
        break;
    case Kind::finished:
        event.push_back({"event", "Finished"});
        break;
    }
    return json::to_json(json::Value(std::move(event)));
}

std::string offer_json(std::uint64_t rid, const Release& release,
                       const std::string& current_version) {
    json::Object offer;
    offer.push_back({"rid", rid});
    offer.push_back({"version", release.version});
    offer.push_back({"currentVersion", current_version});
    offer.push_back({"body", release.notes});
    offer.push_back({"date", release.pub_date});
    return json::to_json(json::Value(std::move(offer)));
}

// The prerequisites every command needs, or the reason they are missing.
std::optional<std::string> not_ready(const UpdaterState& state) {
    // Checked in a fixed order (key, program file, version, then the two clients), so the page
    // sees the first prerequisite that is missing.
    if (!state.key) {
        return state.key.error();
    }
    if (!state.program_found) {
        return state.program_found.error();
    }
    if (!state.current) {
        return fmt::format("Invalid current version `{}`: {}", state.settings.current_version,
                           state.current.error());
    }
    if (!state.check_client) {
        return state.check_client.error().display();
    }
    if (!state.download_client) {
        return state.download_client.error().display();
    }
    return std::nullopt;
}

boost::asio::awaitable<void> run_check(SharedState state, Responder responder) {
    // The request copies the settings, so the check needs no lock while it awaits the endpoints.
    updater::CheckRequest request{state->settings.endpoints, state->settings.target,
                                  state->settings.arch, state->settings.current_version,
                                  *state->current};
    auto answer = co_await updater::check_for_update(*state->check_client, std::move(request));
    if (!answer) {
        responder.reject(std::move(answer.error()));
        co_return;
    }
    // Success without a release means no update, and the page receives JSON null.
    if (!answer->has_value()) {
        responder.resolve("null");
        co_return;
    }
    std::string offer;
    {
        const std::lock_guard lock(state->mutex);
        // Taking the number and storing the offer happen under one lock, so two checks finishing
        // together get distinct numbers.
        const std::uint64_t rid = state->next_rid++;
        offer = offer_json(rid, **answer, state->settings.current_version);
        state->offered[rid] = OfferedUpdate{std::move(**answer), nullptr};
        // begin() holds the smallest number, which is the oldest offer: storing the 17th offer
        // drops number 1 together with any file held for it.
        while (state->offered.size() > max_kept_updates) {
            state->offered.erase(state->offered.begin());
        }
    }
    responder.resolve(std::move(offer));
}

// Marks the plugin busy while it lives. It travels with the download's task and
// clears the mark however that task ends: answered, failed, thrown or dropped.
class BusyMark {
  public:
    // Made under the state's lock.
    explicit BusyMark(SharedState state) : state_(std::move(state)) { state_->busy = true; }
    // The moved-from mark holds a null state, so only the last owner clears the flag.
    BusyMark(BusyMark&& other) noexcept = default;
    BusyMark& operator=(BusyMark&&) = delete;
    ~BusyMark() { release(); }

    // Called without the state's lock.
    void release() {
        // The state is null after a move or an earlier release, so a second release, or the
        // destructor after release, does nothing.
        if (state_) {
            const std::lock_guard lock(state_->mutex);
            state_->busy = false;
            state_.reset();
        }
    }

  private:
    SharedState state_;
};

// Downloads and verifies the update, then installs it or keeps it for "install".
boost::asio::awaitable<std::expected<void, std::string>>
download_update(SharedState state, Release release, std::uint64_t rid, bool install,
                AppHandle app) {
    // Files of runs that ended mid-download, or before their "install", are of no use.
    StagedFile::remove_abandoned_beside(state->settings.program);
    // The sink holds its own copy of the app handle; the result of emit_event is ignored, so an
    // event that is not delivered does not end the download.
    auto progress = [app](const updater::DownloadProgress& report) {
        (void)app.emit_event(progress_event, progress_json(report));
    };
    auto file = co_await updater::download_verified(*state->download_client, std::move(release),
                                                    *state->key, state->settings.program,
                                                    state->settings.bounds, std::move(progress));
    if (!file) {
        co_return std::unexpected(std::move(file.error()));
    }
    // download_and_install replaces the program at once and never records the file on the offer.
    if (install) {
        co_return file->install_over(state->settings.program);
    }
    const std::lock_guard lock(state->mutex);
    // Newer checks may have pushed this offer out during the download; the verified file is then
    // not kept and the command fails.
    const auto offer = state->offered.find(rid);
    if (offer == state->offered.end()) {
        co_return std::unexpected(fmt::format("No update with id {}", rid));
    }
    // Stored under the lock, so a concurrent "install" sees either no file or the complete one.
    offer->second.downloaded = std::make_shared<StagedFile>(std::move(*file));
    co_return std::expected<void, std::string>{};
}

// Runs the download with the busy mark set, and clears it before answering, so the
// page's next call after the answer finds the plugin free.
boost::asio::awaitable<void> run_download(SharedState state, BusyMark busy, Release release,
                                          std::uint64_t rid, bool install, AppHandle app,
                                          Responder responder) {
    std::expected<void, std::string> done;
    // Whatever goes wrong, the page hears of it: unanswered, it would stay downloading.
    try {
        done = co_await download_update(state, std::move(release), rid, install, std::move(app));
    } catch (...) {
        done = std::unexpected(fmt::format("Update download failed: {}",
                                           zuvo::exception_text(std::current_exception())));
    }
    // release() takes the state's lock itself, and no lock is held at this point.
    busy.release();
    if (done) {
        responder.resolve("null");
    } else {
        responder.reject(std::move(done.error()));
    }
}

class UpdaterPlugin final : public Plugin {
  public:
    explicit UpdaterPlugin(SharedState state) : state_(std::move(state)) {}

    std::string name() const override { return "updater"; }

    // Update files of earlier runs can be as large as a program: they go at once.
    void setup(const AppHandle&) override {
        // Without a program path there is nothing to clean beside; the reason is reported on the
        // first command instead.
        if (state_->program_found) {
            StagedFile::remove_abandoned_beside(state_->settings.program);
        }
    }

    void invoke(std::string_view command, Invocation invocation, const AppHandle& app) override {
        const Responder& responder = invocation.responder;
        // Every command, "check" included, is refused while a prerequisite is missing, with that
        // prerequisite's reason.
        if (auto missing = not_ready(*state_)) {
            responder.reject(std::move(*missing));
            return;
        }
        if (command == "check") {
            spawn_task(run_check(state_, responder));
            return;
        }
        if (command != "download" && command != "download_and_install" && command != "install") {
            responder.reject(fmt::format("Command {} not found", command));
            return;
        }
        // The rid is read before any lock is taken, so a malformed payload is refused without
        // touching the shared state.
        const auto rid = CommandArguments(std::string(command), invocation.payload).u64("rid");
        if (!rid) {
            responder.reject(rid.error());
            return;
        }
        // Refused before anything is fetched: nothing a release holds may go there.
        if (updater::is_build_output(state_->settings.program, state_->settings.build_output)) {
            responder.reject(updater::made_by_a_build_text(state_->settings.program));
            return;
        }
        // The lock spans the lookup, the busy test and the setting of the mark, so two download
        // requests cannot both pass the test.
        std::unique_lock lock(state_->mutex);
        const auto offer = state_->offered.find(*rid);
        if (offer == state_->offered.end()) {
            responder.reject(fmt::format("No update with id {}", *rid));
            return;
        }
        // Busy also refuses "install", so a stored file is not installed while a download may be
        // writing over the program.
        if (state_->busy) {
            responder.reject("An update is already being downloaded or installed");
            return;
        }
        // install runs with the lock still held; the lock is released when invoke returns.
        if (command == "install") {
            install(offer->second, responder);
            return;
        }
        // Set before unlocking; the mark then moves into the task and clears the flag when that
        // task ends.
        BusyMark busy(state_);
        // Copied, not moved: the offer keeps its release, so the page can ask for the same number
        // again.
        Release release = offer->second.release;
        lock.unlock();
        spawn_task(run_download(state_, std::move(busy), std::move(release), *rid,
                                command == "download_and_install", app, responder));
    }

  private:
    // Quick file operations: done here, under the state's lock.
    void install(OfferedUpdate& offer, const Responder& responder) {
        if (!offer.downloaded) {
            responder.reject("The update has not been downloaded yet");
            return;
        }
        // Moved out before installing, so the same file is never handed out twice, even when this
        // install fails.
        auto file = std::move(offer.downloaded);
        if (auto installed = file->install_over(state_->settings.program); !installed) {
            responder.reject(std::move(installed.error()));
            return;
        }
        responder.resolve("null");
    }

    SharedState state_;
};

} // namespace

std::unique_ptr<Plugin> make_updater_plugin(UpdaterSettings settings) {
    auto state = std::make_shared<UpdaterState>();
    // An empty arch means the running machine's.
    if (settings.arch.empty()) {
        settings.arch = machine_arch();
    }
    state->key = updater::decode_public_key(settings.pubkey);
    state->current = zuvo::parse_semver(settings.current_version);
    // A given program path is used as it stands. Only an empty one is looked up, and a failed
    // lookup leaves program_found holding the error that not_ready reports.
    if (settings.program.empty()) {
        if (auto program = running_program_path()) {
            settings.program = std::move(*program);
        } else {
            state->program_found =
                std::unexpected(fmt::format("Cannot find the program file: {}", program.error()));
        }
    }
    // The download's whole time follows from its size: the download bounds it itself.
    state->check_client = http::Client::create({.connect_timeout = settings.bounds.connect,
                                                .timeout = settings.bounds.check,
                                                .user_agent = {}});
    state->download_client = http::Client::create(
        {.connect_timeout = settings.bounds.connect, .timeout = {}, .user_agent = {}});
    // Moved last, after arch and program may have been filled in, so the state keeps the completed
    // settings.
    state->settings = std::move(settings);
    return std::make_unique<UpdaterPlugin>(std::move(state));
}

} // namespace appshell
