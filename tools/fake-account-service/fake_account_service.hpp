// A loopback stand-in for the maker's whole website address: the account service below
// "/api", the extended update information below "/updates/", the products page and the
// address lookup, with a control interface below "/control/" that scripts faults and
// reports what the page sent. `fake-account-service --help` lists the control commands.
//
//     zuvo::fake_account::FakeAccountService service({.port = 0});
//     ... AppSettings.websiteUrl = service.base_url() ...
//     POST service.base_url() + "/control/fault" {"kind": "status", "status": 401}
#pragma once

#include "tools/fake-account-service/account_book.hpp"
#include "tools/fake-account-service/fault_script.hpp"
#include "tools/http-server/server.hpp"

#include <boost/json/object.hpp>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zuvo::fake_account {

namespace asio = boost::asio;

class FakeAccountService {
  public:
    struct Options {
        // 0 picks a free port.
        std::uint16_t port = 0;
        std::chrono::seconds connect_code_lifetime{600};
    };

    explicit FakeAccountService(Options options);
    FakeAccountService(const FakeAccountService&) = delete;
    FakeAccountService& operator=(const FakeAccountService&) = delete;

    // "http://127.0.0.1:<port>": the website address; the account service is it + "/api".
    std::string base_url() const { return server_.url(""); }

  private:
    struct LoggedRequest {
        std::string method;
        std::string path;
        bool token = false;
        std::string reason{};
    };
    // How "/updates/…" answers.
    struct UpdateInfo {
        int status = 200;
        bool mandatory = false;
        bool non_json = false;
    };
    // How "/geoip" answers.
    struct Lookup {
        int status = 200;
        boost::json::object location{};
    };

    asio::awaitable<void> api(test_http::Exchange& exchange);
    asio::awaitable<void> updates(test_http::Exchange& exchange);
    asio::awaitable<void> products(test_http::Exchange& exchange);
    asio::awaitable<void> geoip(test_http::Exchange& exchange);
    asio::awaitable<void> control(test_http::Exchange& exchange);

    // Answers one control command; the lock is held.
    test_http::Response command(const std::string& name, const boost::json::object& form);
    void log(const test_http::Request& request, std::string reason = {});
    void reset();

    Options options_;
    std::mutex mutex_;
    AccountBook book_;
    FaultScript faults_;
    std::vector<LoggedRequest> log_;
    UpdateInfo update_info_;
    Lookup lookup_;
    test_http::Server server_;
};

} // namespace zuvo::fake_account
