#pragma once

// What the tests of the real program and its page share: a fresh home whose page speaks
// English, the build's pipe folder, and the stand-ins the page meets from its first
// start: the fake daemon with a key pair (as an installed daemon has one), the fake
// account service on the build's website address with the servers' ping listener, and
// the test's tray host as the desktop's panel.
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/process.hpp"
#include "tools/fake-account-service/fake_account_service.hpp"
#include "tools/fake-account-service/ping_listener.hpp"
#include "tools/fake-account-service/sample_servers.hpp"
#include "tools/fake-daemon/fake_daemon_process.hpp"
#include "tools/tray-host/test_tray_host.hpp"
#include "zuvo_build_settings.hpp"

#include <boost/json.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace zuvo::testing {

class ProgramTest : public ::testing::Test {
  protected:
    // How long the page may take for anything on a loaded machine.
    static constexpr std::chrono::seconds patience{60};
    // The tray menu's rows: open, separator, connect, speed test, settings, separator, quit.
    static constexpr std::size_t connect_row = 2;

    void SetUp() override {
        const std::string suite =
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        home_ = std::filesystem::temp_directory_path() /
                ("zuvo-" + suite + "-" + std::to_string(::getpid()));
        use_fresh_home(home_);
        // A locale without a language: the page speaks English.
        ::setenv("LANG", "C.UTF-8", 1);
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
            ::unsetenv(name);
        }
        std::filesystem::create_directories(pipe_dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }

    // The fake daemon in the build's pipe folder, as an installed one is.
    void start_daemon() {
        auto started =
            fake_daemon::FakeDaemonProcess::start({"--dir", pipe_dir_.native(), "--keypair"});
        ASSERT_TRUE(started) << started.error();
        daemon_.emplace(std::move(*started));
    }

    // The account service with the servers' ping listener, and the tray host.
    void start_page_stand_ins() {
        service_.emplace(fake_account::FakeAccountService::Options{
            .port = port_of(build_settings::website_url)});
        pings_.emplace(fake_account::sample_server_addresses(),
                       static_cast<std::uint16_t>(build_settings::server_ping_port));
        auto host = tools::TestTrayHost::start();
        ASSERT_TRUE(host) << host.error();
        host_ = std::move(*host);
    }

    // The program, up to the tray its page brings.
    void start_program() {
        program_.emplace();
        ASSERT_TRUE(program_->started());
        item_ = host_->wait_for_item(patience);
        ASSERT_TRUE(item_) << "the page never brought the tray";
    }

    // The connect item's label as a desktop shows it; "" while the menu is not whole.
    std::string connect_label() const {
        const auto menu = host_->menu_layout(*item_);
        if (!menu || menu->children.size() != 7) {
            return "";
        }
        return tools::shown_label(menu->children[connect_row].label);
    }

    // Clicks the connect item; false while the menu is not whole.
    bool click_connect() const {
        const auto menu = host_->menu_layout(*item_);
        return menu && menu->children.size() == 7 &&
               host_->click(*item_, menu->children[connect_row].id).has_value();
    }

    // The fake account service's accounts, through its control interface.
    boost::json::array accounts() const {
        const auto answer = run_command("curl -s " + service_->base_url() + "/control/accounts");
        return boost::json::parse(answer.output).at("accounts").as_array();
    }

    std::filesystem::path home_;
    const std::filesystem::path pipe_dir_ = build_settings::pipe_dir;
    std::optional<fake_daemon::FakeDaemonProcess> daemon_;
    std::optional<fake_account::FakeAccountService> service_;
    std::optional<fake_account::PingListener> pings_;
    std::unique_ptr<tools::TestTrayHost> host_;
    std::optional<tools::TrayItemRef> item_;
    std::optional<ClientProgram> program_;
};

} // namespace zuvo::testing
