#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/event_name.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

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

    // Test controls.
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
};

// A handle over a fresh RecordingApp, with the app kept for the test's inspection.
struct RecordingHandle {
    std::shared_ptr<RecordingApp> app;
    AppHandle handle;
};
RecordingHandle make_recording_handle(std::filesystem::path data_dir = {});

} // namespace appshell::testing
