#pragma once

#include "appshell/core/app_handle.hpp"
#include "appshell/core/asset_source.hpp"
#include "appshell/core/embedded_lookup.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace zuvo::invoke {

// An application without a window: every event goes to the output as one JSON
// line {"event":NAME,"payload":PAYLOAD}; the data folder is the one given; the
// compiled-in files are those of `assets` served under `policy` (none without).
class HeadlessApp : public appshell::AppBackend {
  public:
    HeadlessApp(std::FILE* out, std::filesystem::path data_dir,
                std::shared_ptr<const appshell::AssetSource> assets = nullptr,
                appshell::PagePolicy policy = {});

    std::expected<void, std::string> emit_event(std::string_view event,
                                                std::string payload_json) override;
    std::optional<appshell::WindowRef> get_main_window() override;
    std::expected<void, std::string> navigate_window(const appshell::WindowRef& window,
                                                     std::string url) override;
    std::expected<std::filesystem::path, std::string> app_data_dir() override;
    std::optional<appshell::EmbeddedAsset> lookup_embedded_asset(std::string_view path) override;

    // Writes one line, in order with the events.
    void write_line(const std::string& line);

    // Waits until `count` events named `name` went out, or the time is up.
    bool wait_for_events(std::string_view name, std::size_t count,
                         std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::FILE* out_;
    std::filesystem::path data_dir_;
    std::shared_ptr<const appshell::AssetSource> assets_;
    appshell::PagePolicy policy_;
    std::vector<std::string> names_;
};

} // namespace zuvo::invoke
