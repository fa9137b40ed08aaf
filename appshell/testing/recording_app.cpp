/*
 * A fake application backend for tests that records what the code under test asks of it instead of
 * doing it. It records emitted events, navigations, window operations, exit codes and restarts.
 * Setters let a test simulate windows and a primary monitor, make chosen operations fail, remove
 * the main window or refuse emits. Every member takes the one mutex, and getters return copies, so
 * a test can read results while other threads keep recording. emit_event wakes wait_for_events
 * through the condition variable.
 */
#include "appshell/testing/recording_app.hpp"

namespace appshell::testing {

RecordingApp::RecordingApp(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

std::expected<void, std::string> RecordingApp::emit_event(std::string_view event,
                                                          std::string payload_json) {
    // The name is checked before the lock and before the failure switch, so a bad name gets
    // check_event_name's error even while a failure is set.
    if (auto checked = check_event_name(event); !checked) {
        return checked;
    }
    std::lock_guard lock(mutex_);
    // While a failure is set, every emit is refused and nothing is recorded.
    if (emit_failure_) {
        return std::unexpected(*emit_failure_);
    }
    events_.push_back({std::string(event), std::move(payload_json)});
    // Wakes any wait_for_events so that it can recount.
    changed_.notify_all();
    return {};
}

std::optional<WindowRef> RecordingApp::get_main_window() {
    std::lock_guard lock(mutex_);
    // Cleared by set_main_window_exists(false).
    if (!main_window_exists_) {
        return std::nullopt;
    }
    return WindowRef{"main"};
}

std::expected<void, std::string> RecordingApp::navigate_window(const WindowRef&, std::string url) {
    std::lock_guard lock(mutex_);
    navigations_.push_back(std::move(url));
    return {};
}

std::expected<std::filesystem::path, std::string> RecordingApp::app_data_dir() {
    std::lock_guard lock(mutex_);
    return data_dir_;
}

std::optional<EmbeddedAsset> RecordingApp::lookup_embedded_asset(std::string_view path) {
    std::lock_guard lock(mutex_);
    // A std::string is built from the path for the map lookup.
    const auto found = assets_.find(std::string(path));
    if (found == assets_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Records first, then fails, so a failing operation still shows up in window_operations. Entries
// read "hide main", or with detail "set_outer_position main 100,200".
std::expected<void, std::string> RecordingApp::window_operation(const std::string& operation,
                                                                const WindowRef& window,
                                                                std::string detail) {
    std::lock_guard lock(mutex_);
    // Before simulate_windows nothing is recorded and every operation is refused.
    if (!windows_simulated_) {
        return std::unexpected("window operations are not available");
    }
    window_operations_.push_back(operation + " " + window.label +
                                 (detail.empty() ? "" : " " + detail));
    if (failing_operations_.contains(operation)) {
        return std::unexpected(operation + " failed");
    }
    return {};
}

std::expected<void, std::string> RecordingApp::show_window(const WindowRef& window) {
    return window_operation("show", window);
}
std::expected<void, std::string> RecordingApp::hide_window(const WindowRef& window) {
    return window_operation("hide", window);
}
std::expected<void, std::string> RecordingApp::unminimize_window(const WindowRef& window) {
    return window_operation("unminimize", window);
}
std::expected<void, std::string> RecordingApp::focus_window(const WindowRef& window) {
    return window_operation("focus", window);
}
std::expected<void, std::string> RecordingApp::center_window(const WindowRef& window) {
    return window_operation("center", window);
}

std::expected<PhysicalSize, std::string> RecordingApp::outer_size(const WindowRef& window) {
    // window_operation takes the lock itself, so it runs before this method locks. It also records
    // "outer_size main".
    if (auto done = window_operation("outer_size", window); !done) {
        return std::unexpected(done.error());
    }
    std::lock_guard lock(mutex_);
    // simulate_windows may set no size, and then this fails after the operation was recorded.
    if (!outer_size_) {
        return std::unexpected("outer size unknown");
    }
    return *outer_size_;
}

std::expected<void, std::string> RecordingApp::set_outer_position(const WindowRef& window,
                                                                  PhysicalPosition position) {
    return window_operation("set_outer_position", window,
                            std::to_string(position.x) + "," + std::to_string(position.y));
}

// Not recorded as an operation. Naming "primary_monitor" in fail_window_operation makes it fail,
// and a simulated absent monitor answers an empty optional.
std::expected<std::optional<Monitor>, std::string> RecordingApp::primary_monitor() {
    std::lock_guard lock(mutex_);
    if (!windows_simulated_) {
        return std::unexpected("window operations are not available");
    }
    if (failing_operations_.contains("primary_monitor")) {
        return std::unexpected("primary_monitor failed");
    }
    return primary_monitor_;
}

// Only the code is recorded; nothing exits.
void RecordingApp::exit(int code) {
    std::lock_guard lock(mutex_);
    exit_codes_.push_back(code);
}

std::expected<void, std::string> RecordingApp::restart() {
    std::lock_guard lock(mutex_);
    ++restarts_;
    return {};
}

// Switches window operations on. Calling it again replaces the size and the monitor but keeps the
// failing set and the recorded operations.
void RecordingApp::simulate_windows(std::optional<PhysicalSize> outer_size,
                                    std::optional<Monitor> primary) {
    std::lock_guard lock(mutex_);
    windows_simulated_ = true;
    outer_size_ = outer_size;
    primary_monitor_ = std::move(primary);
}

void RecordingApp::fail_window_operation(std::string operation) {
    std::lock_guard lock(mutex_);
    failing_operations_.insert(std::move(operation));
}

std::vector<std::string> RecordingApp::window_operations() const {
    std::lock_guard lock(mutex_);
    return window_operations_;
}

std::vector<int> RecordingApp::exit_codes() const {
    std::lock_guard lock(mutex_);
    return exit_codes_;
}

int RecordingApp::restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
}

void RecordingApp::set_main_window_exists(bool exists) {
    std::lock_guard lock(mutex_);
    main_window_exists_ = exists;
}

void RecordingApp::set_emit_failure(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    emit_failure_ = std::move(error);
}

void RecordingApp::set_embedded_assets(std::map<std::string, EmbeddedAsset> by_path) {
    std::lock_guard lock(mutex_);
    assets_ = std::move(by_path);
}

std::vector<EmittedEvent> RecordingApp::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<EmittedEvent> RecordingApp::events_named(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<EmittedEvent> named;
    for (const auto& event : events_) {
        if (event.name == name) {
            named.push_back(event);
        }
    }
    return named;
}

std::vector<std::string> RecordingApp::navigations() const {
    std::lock_guard lock(mutex_);
    return navigations_;
}

// The predicate is checked under the lock on each wake-up, so spurious wake-ups and events
// recorded before the wait began are counted. It returns false if fewer than count events exist at
// the timeout.
bool RecordingApp::wait_for_events(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

// Both parts share one RecordingApp, so what callers do through the handle can be read back from
// the recorder.
RecordingHandle make_recording_handle(std::filesystem::path data_dir) {
    auto app = std::make_shared<RecordingApp>(std::move(data_dir));
    return {app, AppHandle(app)};
}

} // namespace appshell::testing
