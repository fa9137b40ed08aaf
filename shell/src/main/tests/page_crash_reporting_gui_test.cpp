// The page's crash reporting through the real program under Xvfb. At first start the
// page asks the machine-wide setting whether it may report: allowed, a failure of the
// page (its bundle check answered with a server error) reaches the crash sink on the
// test build's fixed port as an envelope; turned off, nothing reaches it.
#include "shell/src/main/tests/client_program.hpp"
#include "shell/src/main/tests/process.hpp"
#include "tools/crash-sink/crash_sink.hpp"
#include "tools/fake-update-server/fake_update_server_process.hpp"
#include "zuvo_build_settings.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using zuvo::crash_sink::CrashSink;
using zuvo::crash_sink::Received;
using zuvo::fake_update::FakeUpdateServerProcess;
using zuvo::testing::ClientProgram;
using zuvo::testing::eventually;

constexpr auto patience = 60s;
constexpr std::uint16_t sink_port = 47803;
constexpr std::string_view failure = "Server returned 500 Internal Server Error";

// An event envelope that carries the failure.
bool reports_failure(const Received& received) {
    if (!received.envelope) {
        return false;
    }
    return std::ranges::any_of(received.envelope->items, [](const auto& item) {
        const auto* type = item.header.find("type");
        return type != nullptr && type->if_string() && *type->if_string() == "event" &&
               item.payload.find(failure) != std::string::npos;
    });
}

class PageCrashReportingGui : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                fmt::format("zuvo-page-crash-{}-{}", ::getpid(),
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        zuvo::testing::use_fresh_home(home_);
        std::filesystem::remove(settings_file_);
        auto started =
            FakeUpdateServerProcess::start({"--port", "47805", "--release-port", "47806"});
        ASSERT_TRUE(started) << started.error();
        server_.emplace(std::move(*started));
        server_->must("fault check status 500");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(settings_file_, ignored);
        std::filesystem::remove_all(home_, ignored);
    }

    // The page's own program-update check comes after its bundle check has failed and
    // been reported.
    bool page_went_on() const {
        return std::ranges::any_of(server_->requests(), [](const std::string& line) {
            return line.find("/shell/windows-") != std::string::npos;
        });
    }

    std::filesystem::path home_;
    const std::filesystem::path settings_file_ = zuvo::build_settings::settings_file;
    std::optional<FakeUpdateServerProcess> server_;
    CrashSink sink_{CrashSink::Mode::answer, sink_port};
};

TEST_F(PageCrashReportingGui, AllowedAFailureOfThePageReachesTheSink) {
    ClientProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(eventually([&] { return std::ranges::any_of(sink_.received(), reports_failure); },
                           patience))
        << sink_.received().size() << " envelopes, none with the failure; update server:\n"
        << fmt::format("{}", fmt::join(server_->requests(), "\n"));
    const auto received = sink_.received();
    const auto report = std::ranges::find_if(received, reports_failure);
    EXPECT_EQ(report->method, "POST");
    EXPECT_TRUE(report->target.starts_with("/api/1/envelope/")) << report->target;
}

TEST_F(PageCrashReportingGui, TurnedOffMachineWideNothingReachesTheSinkFromTheFirstStart) {
    std::ofstream(settings_file_) << R"({"crash_reporting": false})";
    ClientProgram program;
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(eventually([&] { return page_went_on(); }, patience))
        << fmt::format("{}", fmt::join(server_->requests(), "\n"));
    // A report would have left well before; give a late one time to arrive.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(sink_.received().size(), 0u);
}

} // namespace
