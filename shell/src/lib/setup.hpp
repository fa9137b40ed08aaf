#pragma once

#include "appshell/core/app_handle.hpp"

#include <functional>

namespace zuvo::shell {

// The steps of start-up that other parts of the program own; setup_app runs them
// in its fixed order. The program's own set is program_setup_parts() (run.cpp).
struct SetupParts {
    // Bundle state brought up to this version, staging leftovers removed, the
    // bundle manager created (fatal errors on its own).
    std::function<void(const appshell::AppHandle&)> prepare_bundle_manager;
    // The daemon client stored once, its announcement and connection tasks started.
    std::function<void(const appshell::AppHandle&)> start_daemon_client;
    // The tray's copy of the application handle.
    std::function<void(const appshell::AppHandle&)> hand_app_to_tray;
    std::function<bool()> is_tray_mode;
    std::function<void(const appshell::AppHandle&, const appshell::WindowRef&)>
        position_window_near_tray;
    // Shows the active downloaded bundle, or resets a broken one.
    std::function<void(const appshell::AppHandle&, const appshell::WindowRef&)>
        switch_to_active_bundle;
    std::function<void(bool visible)> set_window_visible;
};

// The bundle manager's start: the state file read (the empty state when it is
// missing or malformed) and rewritten with only the version pair when it was
// written by another version, leftovers of interrupted downloads removed, the
// manager created and stored ("OTA manager already initialized" is fatal).
void prepare_bundle_manager(const appshell::AppHandle& app);

// Shows the active downloaded bundle when its start page exists; otherwise resets
// the bundle store, on the spot, so the embedded files stay.
void switch_to_active_bundle(const appshell::AppHandle& app, const appshell::WindowRef& window);

// The setup step, on the main thread once the loop is ready and the hidden window
// "main" exists: bundle manager, daemon client and its tasks, the tray's handle,
// then (when "main" exists) placement, bundle switch, show and focus, and the
// tray's visible flag. Window failures are ignored; it always ends normally.
void setup_app(const appshell::AppHandle& app, const SetupParts& parts);

} // namespace zuvo::shell
