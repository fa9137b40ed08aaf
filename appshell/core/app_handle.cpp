/*
 * AppHandle is a thin, copyable front that forwards every call to the AppBackend it shares through
 * a shared_ptr, so all copies of a handle reach the same backend. The handle keeps no state of its
 * own and needs no call order. AppBackend's window operations have default bodies that answer with
 * one fixed error, for backends that have no windows. Its default exit and restart act on the
 * process itself through the process-control functions.
 */
#include "appshell/core/app_handle.hpp"

#include "appshell/core/process_control.hpp"

namespace appshell {

// Every method below dereferences backend_ without a check, so the pointer given here must not be
// null.
AppHandle::AppHandle(std::shared_ptr<AppBackend> backend) : backend_(std::move(backend)) {}

// The payload text is moved into the backend call, so the handle keeps no copy of it.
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

// Every default window operation returns this same message. A caller can tell from the text that
// windows are unsupported, but not which operation was refused.
constexpr const char* no_windows = "window operations are not available";

} // namespace

// Default used when a backend does not override it: the call fails without touching any window,
// whatever label the reference carries.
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
// This default fails rather than returning an empty optional, so "no window support" stays
// distinct from "the display names no primary monitor".
std::expected<std::optional<Monitor>, std::string> AppBackend::primary_monitor() {
    return std::unexpected(no_windows);
}
std::expected<void, std::string> AppBackend::set_window_icon(const WindowRef&, Image) {
    return std::unexpected(no_windows);
}

// windows() has no error channel, so the default reports an empty list instead of the message.
std::vector<WindowRef> AppBackend::windows() {
    return {};
}
std::expected<WindowState, std::string> AppBackend::window_state(const WindowRef&) {
    return std::unexpected(no_windows);
}
std::expected<std::vector<Monitor>, std::string> AppBackend::available_monitors() {
    return std::unexpected(no_windows);
}
std::expected<std::optional<Monitor>, std::string> AppBackend::current_monitor(const WindowRef&) {
    return std::unexpected(no_windows);
}
std::expected<std::optional<Monitor>, std::string>
AppBackend::monitor_from_point(PhysicalPosition) {
    return std::unexpected(no_windows);
}
std::expected<PhysicalPosition, std::string> AppBackend::cursor_position() {
    return std::unexpected(no_windows);
}
std::expected<void, std::string> AppBackend::start_dragging(const WindowRef&) {
    return std::unexpected(no_windows);
}
std::expected<void, std::string> AppBackend::toggle_maximize(const WindowRef&) {
    return std::unexpected(no_windows);
}
// The default ends the process directly through end_process, without going through any event loop.
void AppBackend::exit(int code) {
    end_process(code);
}
// The result of replace_process_with_new_start is passed back unchanged. Under the header's
// contract, a value only comes back when the replacement failed.
std::expected<void, std::string> AppBackend::restart() {
    return replace_process_with_new_start();
}

// The call goes through the virtual function, so the backend's override answers if it has one;
// otherwise the default above returns the shared error.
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
// The icon is taken by value and moved on, so a caller that passes a temporary causes no copy
// here.
std::expected<void, std::string> AppHandle::set_window_icon(const WindowRef& window,
                                                            Image icon) const {
    return backend_->set_window_icon(window, std::move(icon));
}

// An empty list can mean either a backend without windows or one that has no open windows right
// now.
std::vector<WindowRef> AppHandle::windows() const {
    return backend_->windows();
}
std::expected<WindowState, std::string> AppHandle::window_state(const WindowRef& window) const {
    return backend_->window_state(window);
}
std::expected<std::vector<Monitor>, std::string> AppHandle::available_monitors() const {
    return backend_->available_monitors();
}
std::expected<std::optional<Monitor>, std::string>
AppHandle::current_monitor(const WindowRef& window) const {
    return backend_->current_monitor(window);
}
std::expected<std::optional<Monitor>, std::string>
AppHandle::monitor_from_point(PhysicalPosition point) const {
    return backend_->monitor_from_point(point);
}
std::expected<PhysicalPosition, std::string> AppHandle::cursor_position() const {
    return backend_->cursor_position();
}
std::expected<void, std::string> AppHandle::start_dragging(const WindowRef& window) const {
    return backend_->start_dragging(window);
}
std::expected<void, std::string> AppHandle::toggle_maximize(const WindowRef& window) const {
    return backend_->toggle_maximize(window);
}
// Returns whenever the backend's exit returns. Per the header, that may be before the process has
// ended.
void AppHandle::exit(int code) const {
    backend_->exit(code);
}
// A successful restart does not come back here; any value returned is the backend's failure.
std::expected<void, std::string> AppHandle::restart() const {
    return backend_->restart();
}

} // namespace appshell
