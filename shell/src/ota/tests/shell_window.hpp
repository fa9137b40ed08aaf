#pragma once

// For the tests of the ota scheme in the real web view: a context of one hidden main
// window over the given embedded files, held to the program's policy.
#include "appshell/testing/one_window_context.hpp"
#include "shell/config/context.hpp"
#include "shell/src/ota/ota_state.hpp"
#include "shell/src/ota/tests/test_support.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace zuvo::ota::testing {

// The program's own policy unless the test gives another; its style rules kept as
// written, as the program keeps them.
inline appshell::ShellContext
one_window_context(std::string identifier, appshell::testing::MemoryAssets::Files files,
                   std::string csp = std::string(shell::config::content_security_policy)) {
    auto context = appshell::testing::one_window_context(std::move(identifier), std::move(files),
                                                         std::move(csp));
    context.configuration.app.security.dangerous_disable_asset_csp_modification = {"style-src"};
    return context;
}

// Points the data and cache folders into `temp` and records `hash` as the active bundle of the
// program `identifier` there, as a start finds it; answers the bundle's folder, for its files.
inline std::filesystem::path active_bundle_in(const std::filesystem::path& temp,
                                              const std::string& identifier,
                                              const std::string& hash) {
    ::setenv("XDG_DATA_HOME", temp.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (temp / "cache").c_str(), 1);
    const auto ota = temp / identifier / "ota";
    write_text(ota / "state.json",
               ota_state_to_json({hash, std::nullopt, "2.0.0", std::nullopt, "8", "0.9.0"}));
    return ota / "bundles" / hash;
}

} // namespace zuvo::ota::testing
