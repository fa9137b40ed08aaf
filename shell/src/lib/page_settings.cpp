/*
 * Serializes the build-time service settings into one JSON object and gives them to the page
 * through a plugin whose only output is an injected script. page_script embeds the text from
 * page_settings_json as a script expression, and invoke rejects every command, since the plugin
 * has none.
 */
#include "shell/src/lib/page_settings.hpp"

#include "shell/config/context.hpp"
#include "zuvo_build_settings.hpp"

#include <boost/json.hpp>

namespace zuvo::shell {

namespace {

class PageSettingsPlugin : public appshell::Plugin {
  public:
    std::string name() const override { return "page-settings"; }

    // The defineProperty descriptor gives only a value, so the property is neither writable nor
    // configurable. Object.freeze also stops the page from changing the fields inside the object.
    std::optional<std::string> page_script() const override {
        // JSON is a script expression; the settings object cannot be changed by the page.
        return "Object.defineProperty(window, \"__ZUVO_SETTINGS__\", {value: Object.freeze(" +
               page_settings_json() + ")});";
    }

    // Any command addressed to this plugin is rejected as unknown.
    void invoke(std::string_view, appshell::Invocation invocation,
                const appshell::AppHandle&) override {
        appshell::reject_unknown_command(invocation);
    }
};

} // namespace

std::string page_settings_json() {
    namespace settings = build_settings;
    // The three speedtest URLs are nested under one key, keyed by provider name.
    const boost::json::object providers{
        {"Cloudflare", settings::speedtest_cloudflare_url},
        {"OVH", settings::speedtest_ovh_url},
        {"Linode", settings::speedtest_linode_url},
    };
    const boost::json::object object{
        {"websiteUrl", settings::website_url},
        {"geoipEndpoint", settings::geoip_endpoint},
        {"flagImageUrl", settings::flag_image_url},
        {"speedtestProviders", providers},
        {"publicResolverUrl", settings::public_resolver_url},
        {"crashReportingDsn", settings::page_crash_dsn},
        {"serverPingPort", settings::server_ping_port},
        {"silentUpdateIntervalMs", settings::silent_update_interval_ms},
        {"updaterSegment", config::updater_segment()},
    };
    // boost::json::object keeps insertion order, so the keys come out in the order listed above.
    return boost::json::serialize(object);
}

std::unique_ptr<appshell::Plugin> make_page_settings_plugin() {
    return std::make_unique<PageSettingsPlugin>();
}

} // namespace zuvo::shell
