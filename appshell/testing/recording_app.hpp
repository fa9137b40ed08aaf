#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/event_name.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace appshell::testing {

struct EmittedEvent {
    std::string name;
    std::string payload_json;
    friend bool operator==(const EmittedEvent&, const EmittedEvent&) = default;
};

// A backend without a window system: events and navigations are recorded, the data
// folder and the embedded files are whatever the test sets.
class RecordingApp : public AppBackend {
  public:
    explicit RecordingApp(std::filesystem::path data_dir = {});

    std::expected<void, std::string> emit_event(std::string_view event,
                                                std::string payload_json) override;
    std::optional<WindowRef> get_main_window() override;
    std::expected<void, std::string> navigate_window(const WindowRef& window,
                                                     std::string url) override;
    std::expected<std::filesystem::path, std::string> app_data_dir() override;
    std::optional<EmbeddedAsset> lookup_embedded_asset(std::string_view path) override;

    // Window operations fail as in a backend without windows until the test turns
    // the simulation on; then each is logged as "<operation> <label>" (a position
    // as "set_outer_position main 1462,309") and succeeds unless made to fail.
    std::expected<void, std::string> show_window(const WindowRef& window) override;
    std::expected<void, std::string> hide_window(const WindowRef& window) override;
    std::expected<void, std::string> unminimize_window(const WindowRef& window) override;
    std::expected<void, std::string> focus_window(const WindowRef& window) override;
    std::expected<void, std::string> center_window(const WindowRef& window) override;
    std::expected<PhysicalSize, std::string> outer_size(const WindowRef& window) override;
    std::expected<void, std::string> set_outer_position(const WindowRef& window,
                                                        PhysicalPosition position) override;
    std::expected<std::optional<Monitor>, std::string> primary_monitor() override;

    // Recorded; the process goes on.
    void exit(int code) override;
    std::expected<void, std::string> restart() override;

    // Test controls.
    // The window "main" of the simulation: its outer size (none: the query fails)
    // and the primary monitor (none: the display names none).
    void simulate_windows(std::optional<PhysicalSize> outer_size, std::optional<Monitor> primary);
    // "show", "hide", "unminimize", "focus", "center", "outer_size",
    // "set_outer_position" or "primary_monitor" fails from now on.
    void fail_window_operation(std::string operation);
    std::vector<std::string> window_operations() const;
    std::vector<int> exit_codes() const;
    int restarts() const;

    void set_main_window_exists(bool exists);
    void set_emit_failure(std::optional<std::string> error);
    void set_embedded_assets(std::map<std::string, EmbeddedAsset> by_path);

    std::vector<EmittedEvent> events() const;
    std::vector<EmittedEvent> events_named(std::string_view name) const;
    std::vector<std::string> navigations() const;
    // Waits until `count` events have been emitted in total, or the time is up.
    bool wait_for_events(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::filesystem::path data_dir_;
    bool main_window_exists_ = true;
    std::optional<std::string> emit_failure_;
    std::map<std::string, EmbeddedAsset> assets_;
    std::vector<EmittedEvent> events_;
    std::vector<std::string> navigations_;
    bool windows_simulated_ = false;
    std::optional<PhysicalSize> outer_size_;
    std::optional<Monitor> primary_monitor_;
    std::set<std::string> failing_operations_;
    std::vector<std::string> window_operations_;
    std::vector<int> exit_codes_;
    int restarts_ = 0;

    std::expected<void, std::string> window_operation(const std::string& operation,
                                                      const WindowRef& window,
                                                      std::string detail = {});
};

// A handle over a fresh RecordingApp, with the app kept for the test's inspection.
struct RecordingHandle {
    std::shared_ptr<RecordingApp> app;
    AppHandle handle;
};
RecordingHandle make_recording_handle(std::filesystem::path data_dir = {});

} // namespace appshell::testing
