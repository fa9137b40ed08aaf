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

} // namespace appshell
