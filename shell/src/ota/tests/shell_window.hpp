#pragma once

// For the tests of the ota scheme in the real web view: a context of one hidden main
// window over the given embedded files, held to the program's policy, and the program's
// start of that window.
#include "appshell/gtk/application.hpp"
#include "appshell/testing/one_window_context.hpp"
#include "shell/config/context.hpp"
#include "shell/src/ota/ota_setup.hpp"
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

// The program's policy with frames of `origin` admitted too, so that a test's loopback
// frame loads.
inline std::string policy_admitting_frames_of(const std::string& origin) {
    return std::string(shell::config::content_security_policy) + "; frame-src 'self' " + origin;
}

// As the program starts its window: the bundle manager, then the active bundle shown (or
// the store reset).
inline void show_the_active_bundle_at_start(appshell::App& app) {
    (void)init_ota_manager(app.handle());
    show_active_bundle_or_reset(app.handle(), appshell::WindowRef{"main"});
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
