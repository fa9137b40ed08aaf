/*
 * Runs one curl multi handle on a thread of its own. Other threads post jobs under a mutex and
 * wake curl's poll. Each round of the loop runs the queued jobs, drives curl, finishes the
 * transfers that are done, lets every running transfer act on the time that has passed, then polls
 * until curl, a wakeup, the nearest deadline or a one-second cap ends the sleep. `running_` owns
 * each started transfer, keyed by its easy handle, until it finishes or is stopped. Destruction
 * posts a stop job, joins the thread and abandons whatever is still running.
 */
#include "common/http/detail/engine.hpp"

#include "common/http/detail/transfer.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace zuvo::http::detail {
namespace {

// The longest the thread sleeps without a reason; curl's own timers and our chunk time-outs
// wake it earlier.
constexpr int idle_wait_ms = 1000;

// The function-local static makes curl_global_init run once per process; every later create sees
// that first result.
CURLcode initialise_curl() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return result;
}

} // namespace

std::expected<std::shared_ptr<Engine>, HttpError> Engine::create() {
    if (CURLcode code = initialise_curl(); code != CURLE_OK) {
        return std::unexpected(HttpError{ErrorKind::builder, std::string("builder error: ") +
                                                                 curl_easy_strerror(code)});
    }
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        return std::unexpected(
            HttpError{ErrorKind::builder, "builder error: the transfer engine cannot be created"});
    }
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<Engine> engine(new Engine(multi));
    try {
        // The thread holds a raw pointer, which stays valid because the destructor joins the
        // thread before anything else is torn down.
        engine->thread_ = std::thread([raw = engine.get()] { raw->run(); });
    } catch (const std::system_error& error) {
        return std::unexpected(
            HttpError{ErrorKind::builder, std::string("builder error: ") + error.what()});
    }
    return engine;
}

Engine::Engine(CURLM* multi) : multi_(multi) {}

Engine::~Engine() {
    if (thread_.joinable()) {
        // Setting the flag through a job keeps it on the network thread only, and every job posted
        // before this one still runs first.
        post([this] { stopping_ = true; });
        thread_.join();
    }
    // Transfers still held by queued jobs are destroyed here, after the thread, before the
    // multi handle (members in reverse order).
    jobs_.clear();
}

void Engine::post(Job job) {
    {
        std::lock_guard lock(jobs_mutex_);
        jobs_.push_back(std::move(job));
    }
    // Wakes curl_multi_poll so the job runs without waiting out the current sleep.
    curl_multi_wakeup(multi_.get());
}

std::vector<Engine::Job> Engine::take_jobs() {
    std::lock_guard lock(jobs_mutex_);
    // The queue is swapped out so that jobs run without the lock held; a job may therefore post
    // further jobs without deadlocking.
    return std::exchange(jobs_, {});
}

void Engine::start(std::shared_ptr<Transfer> transfer) {
    CURL* easy = transfer->easy();
    if (CURLMcode code = curl_multi_add_handle(multi_.get(), easy); code != CURLM_OK) {
        // A handle the multi refuses never enters `running_`; its transfer finishes at once with a
        // failure code.
        transfer->finish(CURLE_FAILED_INIT);
        return;
    }
    running_.emplace(easy, std::move(transfer));
}

void Engine::stop(Transfer& transfer) {
    auto found = running_.find(transfer.easy());
    if (found == running_.end()) {
        return;
    }
    curl_multi_remove_handle(multi_.get(), transfer.easy());
    // The caller may hold its reference through this map entry only.
    auto keep = std::move(found->second);
    running_.erase(found);
}

void Engine::collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        // Only DONE messages carry a result; other kinds are skipped.
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        CURLcode result = message->data.result;
        auto found = running_.find(easy);
        if (found == running_.end()) {
            continue;
        }
        // The entry and the handle are removed before finish, so this local pointer is the
        // engine's last reference while finish runs.
        auto transfer = std::move(found->second);
        running_.erase(found);
        curl_multi_remove_handle(multi_.get(), easy);
        transfer->finish(result);
    }
}

int Engine::next_wait_ms() const {
    auto now = std::chrono::steady_clock::now();
    auto wait = std::chrono::milliseconds(idle_wait_ms);
    // Each deadline can only shorten the wait, and one already passed gives zero. For example,
    // deadlines 249.3 ms and 1800 ms away with the 1000 ms cap give 250 ms, because of the ceil.
    for (const auto& [easy, transfer] : running_) {
        if (auto deadline = transfer->deadline()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
            wait = std::clamp(left, std::chrono::milliseconds(0), wait);
        }
    }
    return static_cast<int>(wait.count());
}

void Engine::run() {
    for (;;) {
        for (auto& job : take_jobs()) {
            job();
        }
        if (stopping_) {
            // Nobody is left to read these; their waits were all completed by their owners.
            while (!running_.empty()) {
                // Copied rather than referenced, since stop erases the entry that holds it.
                auto transfer = running_.begin()->second;
                stop(*transfer);
                transfer->abandon();
            }
            return;
        }
        int still_running = 0;
        curl_multi_perform(multi_.get(), &still_running);
        collect_finished();
        auto now = std::chrono::steady_clock::now();
        // A wait that runs out may end its transfer, which leaves `running_`.
        passed_.clear();
        // The loop below walks a snapshot, so after_pass may remove transfers from `running_`. As
        // a member, `passed_` keeps its capacity between rounds.
        for (const auto& [easy, transfer] : running_) {
            passed_.push_back(transfer);
        }
        for (const auto& transfer : passed_) {
            transfer->after_pass(now);
        }
        // Cleared again so the snapshot keeps no finished transfer alive during the poll.
        passed_.clear();
        // Sleeps until curl needs attention, post wakes it, or the nearest transfer deadline
        // comes.
        curl_multi_poll(multi_.get(), nullptr, 0, next_wait_ms(), nullptr);
    }
}

} // namespace zuvo::http::detail
