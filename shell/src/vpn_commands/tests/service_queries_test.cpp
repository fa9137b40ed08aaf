/*
 * Checks the two service queries against a fake manager whose answers each case sets. The cases
 * cover the start types and states, out-of-range numbers and failed queries. The fake records
 * which service name it was asked about, so the tests also pin the daemon's service name.
 */
#include "shell/src/vpn_commands/service_queries.hpp"

#include <gtest/gtest.h>

namespace {

using zuvo::shell::ServiceConfig;

// A service manager that answers what the case says, or fails.
class FakeServiceManager : public zuvo::shell::ServiceManager {
  public:
    // Both answers start as failures, so a query a case does not set reads as an error and yields
    // false.
    std::expected<ServiceConfig, std::string> config = std::unexpected("not set");
    std::expected<std::uint32_t, std::string> state = std::unexpected("not set");
    // Each query overwrites this, so it holds the name from the last call.
    std::string asked_for;

    std::expected<ServiceConfig, std::string> query_config(std::string_view service) override {
        asked_for = service;
        return config;
    }
    std::expected<std::uint32_t, std::string> query_state(std::string_view service) override {
        asked_for = service;
        return state;
    }
};

struct InstalledCase {
    const char* name;
    std::expected<ServiceConfig, std::string> config;
    bool installed;
};

class ServiceInstalled : public testing::TestWithParam<InstalledCase> {};

TEST_P(ServiceInstalled, OnlyAutomaticStartWithAValidRecordCounts) {
    FakeServiceManager manager;
    manager.config = GetParam().config;
    EXPECT_EQ(zuvo::shell::vpn_is_service_installed(manager), GetParam().installed);
    EXPECT_EQ(manager.asked_for, "ZUVODaemon");
}

// error_control_above_3 keeps start type 2, which alone would answer true, to show that the range
// check takes precedence.
INSTANTIATE_TEST_SUITE_P(
    Configs, ServiceInstalled,
    testing::Values(InstalledCase{"automatic", ServiceConfig{2, 1}, true},
                    InstalledCase{"on_demand", ServiceConfig{3, 1}, false},
                    InstalledCase{"disabled", ServiceConfig{4, 1}, false},
                    InstalledCase{"boot", ServiceConfig{0, 0}, false},
                    InstalledCase{"error_control_above_3", ServiceConfig{2, 4}, false},
                    InstalledCase{"start_type_above_4", ServiceConfig{5, 1}, false},
                    InstalledCase{"no_such_service", std::unexpected("no such unit"), false},
                    InstalledCase{"access_denied", std::unexpected("access denied"), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RunningCase {
    const char* name;
    std::expected<std::uint32_t, std::string> state;
    bool running;
};

class ServiceRunning : public testing::TestWithParam<RunningCase> {};

TEST_P(ServiceRunning, OnlyTheRunningStateCounts) {
    FakeServiceManager manager;
    manager.state = GetParam().state;
    EXPECT_EQ(zuvo::shell::vpn_is_service_running(manager), GetParam().running);
}

// Values 0 and 8 sit just outside the accepted 1 to 7 range.
INSTANTIATE_TEST_SUITE_P(
    States, ServiceRunning,
    testing::Values(RunningCase{"running", 4u, true}, RunningCase{"stopped", 1u, false},
                    RunningCase{"start_pending", 2u, false}, RunningCase{"stop_pending", 3u, false},
                    RunningCase{"pause_pending", 6u, false}, RunningCase{"paused", 7u, false},
                    RunningCase{"zero", 0u, false}, RunningCase{"above_range", 8u, false},
                    RunningCase{"query_failed", std::unexpected("failed"), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
