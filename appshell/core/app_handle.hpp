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

  private:
    std::shared_ptr<AppBackend> backend_;
};

} // namespace appshell
