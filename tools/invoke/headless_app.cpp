/*
 * Implements the windowless backend by writing JSON lines to one output stream. emit_event checks
 * the name, writes the event line, records the name and wakes waiters. write_line writes any other
 * line under the same mutex, so event and answer lines never mix within a line and keep the order
 * in which they were written. wait_for_events sleeps on the condition variable that emit_event
 * notifies and counts the recorded names. The window calls report that there is no window,
 * app_data_dir gives back the folder passed in, and assets come from the shared source under the
 * page policy.
 */
#include "tools/invoke/headless_app.hpp"

#include "appshell/core/event_name.hpp"
#include "common/json/writer.hpp"

#include <algorithm>

namespace zuvo::invoke {

HeadlessApp::HeadlessApp(std::FILE* out, std::filesystem::path data_dir,
                         std::shared_ptr<const appshell::AssetSource> assets,
                         appshell::PagePolicy policy)
    : out_(out), data_dir_(std::move(data_dir)), assets_(std::move(assets)),
      policy_(std::move(policy)) {}

std::expected<void, std::string> HeadlessApp::emit_event(std::string_view event,
                                                         std::string payload_json) {
    if (auto checked = appshell::check_event_name(event); !checked) {
        return checked;
    }
    // The event name is quoted, but payload_json goes in as it is, so the caller must pass valid
    // JSON text or the line will not parse.
    std::string line = "{\"event\":" + json::quote(event) + ",\"payload\":" + payload_json + "}";
    std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
    // names_ only grows, so every event emitted since construction stays counted for later waits.
    names_.emplace_back(event);
    changed_.notify_all();
    return {};
}

std::optional<appshell::WindowRef> HeadlessApp::get_main_window() {
    return std::nullopt;
}

std::expected<void, std::string> HeadlessApp::navigate_window(const appshell::WindowRef&,
                                                              std::string) {
    return std::unexpected("no window in the headless runner");
}

std::expected<std::filesystem::path, std::string> HeadlessApp::app_data_dir() {
    return data_dir_;
}

std::optional<appshell::EmbeddedAsset> HeadlessApp::lookup_embedded_asset(std::string_view path) {
    if (!assets_) {
        return std::nullopt;
    }
    return appshell::lookup_embedded(*assets_, policy_, path);
}

void HeadlessApp::write_line(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

bool HeadlessApp::wait_for_events(std::string_view name, std::size_t count,
                                  std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // Counts every matching name recorded so far, including those emitted before the wait
        // began. A wait for count 2 after one earlier event therefore needs only one more.
        return static_cast<std::size_t>(std::count(names_.begin(), names_.end(), name)) >= count;
    });
}

} // namespace zuvo::invoke
