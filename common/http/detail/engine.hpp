// The network thread of one client: it owns curl's multi handle, runs every transfer and
// carries out the jobs that awaiting coroutines hand it.
#pragma once

#include "common/http/error.hpp"

#include <atomic>
#include <curl/curl.h>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zuvo::http::detail {

class Transfer;

class Engine : public std::enable_shared_from_this<Engine> {
  public:
    using Job = std::move_only_function<void()>;

    static std::expected<std::shared_ptr<Engine>, HttpError> create();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs `job` on the network thread, in the order of posting.
    void post(Job job);
    std::uint64_t next_operation_id() { return ++operation_ids_; }

    // Network thread only.
    void start(std::shared_ptr<Transfer> transfer);
    void stop(Transfer& transfer);

  private:
    struct MultiDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };

    explicit Engine(CURLM* multi);
    void run();
    std::vector<Job> take_jobs();
    void collect_finished();
    int next_wait_ms() const;

    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> running_;
    std::vector<std::shared_ptr<Transfer>> passed_; // network thread only
    std::atomic<std::uint64_t> operation_ids_ = 0;

    std::mutex jobs_mutex_;
    std::vector<Job> jobs_;
    bool stopping_ = false; // network thread only

    std::thread thread_;
};

} // namespace zuvo::http::detail
