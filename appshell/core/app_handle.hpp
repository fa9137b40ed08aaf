#pragma once

#include "appshell/core/window_types.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace appshell {

// A web-view window, named by its label ("main"). Cheap to copy; the window itself
// lives on the event loop's thread.
struct WindowRef {
    std::string label;
    friend bool operator==(const WindowRef&, const WindowRef&) = default;
};

// One compiled-in user-interface file, decompressed.
struct EmbeddedAsset {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;
    // For HTML pages: the value of the "Content-Security-Policy" header to send.
    std::optional<std::string> content_security_policy;
};

// What the running application offers the product code. The GTK backend and the
// recording test backend implement it; product code sees only AppHandle.
class AppBackend {
  public:
    virtual ~AppBackend() = default;

    // Checks the name, then hands the payload's JSON text to every page listener of
    // the event and returns without waiting for delivery.
    virtual std::expected<void, std::string> emit_event(std::string_view event,
                                                        std::string payload_json) = 0;
    // The window labelled "main", or none. Never an error.
    virtual std::optional<WindowRef> get_main_window() = 0;
    // Asks the event loop to load the address; does not wait for the page.
    virtual std::expected<void, std::string> navigate_window(const WindowRef& window,
                                                             std::string url) = 0;
    // The per-user application-data folder joined with the application identifier.
    virtual std::expected<std::filesystem::path, std::string> app_data_dir() = 0;
    // A compiled-in file by manifest path (prefix and percent rules applied), or none.
    virtual std::optional<EmbeddedAsset> lookup_embedded_asset(std::string_view path) = 0;

    // Window operations. They run on the event loop's thread and wait for it there;
    // a backend without windows answers every one with an error.
    virtual std::expected<void, std::string> show_window(const WindowRef& window);
    virtual std::expected<void, std::string> hide_window(const WindowRef& window);
    virtual std::expected<void, std::string> unminimize_window(const WindowRef& window);
    virtual std::expected<void, std::string> focus_window(const WindowRef& window);
    virtual std::expected<void, std::string> center_window(const WindowRef& window);
    virtual std::expected<PhysicalSize, std::string> outer_size(const WindowRef& window);
    virtual std::expected<PhysicalPosition, std::string> outer_position(const WindowRef& window);
    virtual std::expected<void, std::string> set_outer_position(const WindowRef& window,
                                                                PhysicalPosition position);
    // The primary monitor, or none when the display names none.
    virtual std::expected<std::optional<Monitor>, std::string> primary_monitor();
    virtual std::expected<void, std::string> set_window_icon(const WindowRef& window, Image icon);

    // Window queries for the page, and the two window actions it may ask for. A
    // backend without windows knows none and answers the rest with an error.
    virtual std::vector<WindowRef> windows();
    virtual std::expected<WindowState, std::string> window_state(const WindowRef& window);
    virtual std::expected<std::vector<Monitor>, std::string> available_monitors();
    // The monitor the window is mostly on, or none.
    virtual std::expected<std::optional<Monitor>, std::string>
    current_monitor(const WindowRef& window);
    // The monitor that holds the physical point, or none.
    virtual std::expected<std::optional<Monitor>, std::string>
    monitor_from_point(PhysicalPosition point);
    // The pointer's position on the desktop in physical pixels.
    virtual std::expected<PhysicalPosition, std::string> cursor_position();
    // Lets the user move the window with the pointer's pressed button.
    virtual std::expected<void, std::string> start_dragging(const WindowRef& window);
    // Maximises the window, or restores it when it is maximised; a window that
    // cannot be maximised stays as it is.
    virtual std::expected<void, std::string> toggle_maximize(const WindowRef& window);

    // Process control, from any thread. `exit` stops the event loop and ends the
    // process with the code; it may return before the process is gone. `restart`
    // replaces the process with a new start of the same program and arguments and
    // returns only when that could not be done. The defaults act on the process
    // directly.
    virtual void exit(int code);
    virtual std::expected<void, std::string> restart();
};

// The handle of the running application: cheap to copy, valid for the life of the
// program. Product code receives it from the dispatcher or the setup step.
class AppHandle {
  public:
    explicit AppHandle(std::shared_ptr<AppBackend> backend);

    std::expected<void, std::string> emit_event(std::string_view event,
                                                std::string payload_json) const;
    std::optional<WindowRef> get_main_window() const;
    std::expected<void, std::string> navigate_window(const WindowRef& window,
                                                     std::string url) const;
    std::expected<std::filesystem::path, std::string> app_data_dir() const;
    std::optional<EmbeddedAsset> lookup_embedded_asset(std::string_view path) const;

    std::expected<void, std::string> show_window(const WindowRef& window) const;
    std::expected<void, std::string> hide_window(const WindowRef& window) const;
    std::expected<void, std::string> unminimize_window(const WindowRef& window) const;
    std::expected<void, std::string> focus_window(const WindowRef& window) const;
    std::expected<void, std::string> center_window(const WindowRef& window) const;
    std::expected<PhysicalSize, std::string> outer_size(const WindowRef& window) const;
    std::expected<PhysicalPosition, std::string> outer_position(const WindowRef& window) const;
    std::expected<void, std::string> set_outer_position(const WindowRef& window,
                                                        PhysicalPosition position) const;
    std::expected<std::optional<Monitor>, std::string> primary_monitor() const;
    std::expected<void, std::string> set_window_icon(const WindowRef& window, Image icon) const;

    std::vector<WindowRef> windows() const;
    std::expected<WindowState, std::string> window_state(const WindowRef& window) const;
    std::expected<std::vector<Monitor>, std::string> available_monitors() const;
    std::expected<std::optional<Monitor>, std::string>
    current_monitor(const WindowRef& window) const;
    std::expected<std::optional<Monitor>, std::string>
    monitor_from_point(PhysicalPosition point) const;
    std::expected<PhysicalPosition, std::string> cursor_position() const;
    std::expected<void, std::string> start_dragging(const WindowRef& window) const;
    std::expected<void, std::string> toggle_maximize(const WindowRef& window) const;

    void exit(int code) const;
    std::expected<void, std::string> restart() const;

  private:
    std::shared_ptr<AppBackend> backend_;
};

} // namespace appshell
