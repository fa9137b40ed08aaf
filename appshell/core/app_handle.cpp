#include "appshell/core/app_handle.hpp"

namespace appshell {

AppHandle::AppHandle(std::shared_ptr<AppBackend> backend) : backend_(std::move(backend)) {}

std::expected<void, std::string> AppHandle::emit_event(std::string_view event,
                                                       std::string payload_json) const {
    return backend_->emit_event(event, std::move(payload_json));
}

std::optional<WindowRef> AppHandle::get_main_window() const {
    return backend_->get_main_window();
}

std::expected<void, std::string> AppHandle::navigate_window(const WindowRef& window,
                                                            std::string url) const {
    return backend_->navigate_window(window, std::move(url));
}

std::expected<std::filesystem::path, std::string> AppHandle::app_data_dir() const {
    return backend_->app_data_dir();
}

std::optional<EmbeddedAsset> AppHandle::lookup_embedded_asset(std::string_view path) const {
    return backend_->lookup_embedded_asset(path);
}

namespace {

constexpr const char* no_windows = "window operations are not available";

} // namespace

std::expected<void, std::string> AppBackend::show_window(const WindowRef&) {
    return std::unexpected(no_windows);
}
std::expected<void, std::string> AppBackend::hide_window(const WindowRef&) {
    return std::unexpected(no_windows);
}
std::expected<void, std::string> AppBackend::unminimize_window(const WindowRef&) {
    return std::unexpected(no_windows);
}
std::expected<void, std::string> AppBackend::focus_window(const WindowRef&) {
    return std::unexpected(no_windows);
}
std::expected<void, std::string> AppBackend::center_window(const WindowRef&) {
    return std::unexpected(no_windows);
}
std::expected<PhysicalSize, std::string> AppBackend::outer_size(const WindowRef&) {
    return std::unexpected(no_windows);
}
std::expected<PhysicalPosition, std::string> AppBackend::outer_position(const WindowRef&) {
    return std::unexpected(no_windows);
}
std::expected<void, std::string> AppBackend::set_outer_position(const WindowRef&,
                                                                PhysicalPosition) {
    return std::unexpected(no_windows);
}
std::expected<std::optional<Monitor>, std::string> AppBackend::primary_monitor() {
    return std::unexpected(no_windows);
}
std::expected<void, std::string> AppBackend::set_window_icon(const WindowRef&, Image) {
    return std::unexpected(no_windows);
}

std::expected<void, std::string> AppHandle::show_window(const WindowRef& window) const {
    return backend_->show_window(window);
}
std::expected<void, std::string> AppHandle::hide_window(const WindowRef& window) const {
    return backend_->hide_window(window);
}
std::expected<void, std::string> AppHandle::unminimize_window(const WindowRef& window) const {
    return backend_->unminimize_window(window);
}
std::expected<void, std::string> AppHandle::focus_window(const WindowRef& window) const {
    return backend_->focus_window(window);
}
std::expected<void, std::string> AppHandle::center_window(const WindowRef& window) const {
    return backend_->center_window(window);
}
std::expected<PhysicalSize, std::string> AppHandle::outer_size(const WindowRef& window) const {
    return backend_->outer_size(window);
}
std::expected<PhysicalPosition, std::string>
AppHandle::outer_position(const WindowRef& window) const {
    return backend_->outer_position(window);
}
std::expected<void, std::string> AppHandle::set_outer_position(const WindowRef& window,
                                                               PhysicalPosition position) const {
    return backend_->set_outer_position(window, position);
}
std::expected<std::optional<Monitor>, std::string> AppHandle::primary_monitor() const {
    return backend_->primary_monitor();
}
std::expected<void, std::string> AppHandle::set_window_icon(const WindowRef& window,
                                                            Image icon) const {
    return backend_->set_window_icon(window, std::move(icon));
}

} // namespace appshell
