#pragma once

#include "appshell/core/plugin.hpp"

#include <memory>
#include <string>

// The service addresses and timings the page needs are fixed when the program is
// built; the page learns them from the shell, so one page bundle serves every build.
namespace zuvo::shell {

// The settings as one JSON object: websiteUrl, geoipEndpoint, flagImageUrl,
// speedtestProviders {Cloudflare, OVH, Linode}, publicResolverUrl, crashReportingDsn,
// serverPingPort, silentUpdateIntervalMs, updaterSegment.
std::string page_settings_json();

// The plugin "page-settings": a page script only, which defines the frozen, read-only
// window.__ZUVO_SETTINGS__ before the page's own scripts run.
std::unique_ptr<appshell::Plugin> make_page_settings_plugin();

} // namespace zuvo::shell
