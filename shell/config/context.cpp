/*
 * Assembles the compiled-in shell context from constants and the embedded table: window, security,
 * build, bundle and plugin settings, the package identity, the permission authority and the
 * default icon. generate_context calls each private builder once. build_settings and
 * package_identity validate their constants and throw std::logic_error through broken_constant if
 * one does not parse. page_policy and the three updater functions are public, and
 * security_settings and plugin_settings build on them.
 */
#include "shell/config/context.hpp"

#include "common/util/semver.hpp"
#include "shell/config/embedded_table.hpp"
#include "shell/config/permissions.hpp"
#include "shell_config_settings.hpp"
#include "zuvo_build_settings.hpp"

#include <boost/json.hpp>
#include <boost/url/parse.hpp>
#include <stdexcept>

namespace zuvo::shell::config {

namespace {

// The development server address that build_settings checks and stores.
constexpr const char* dev_url = "http://localhost:8081";

// A construction step that cannot fail with these constants; if it does, the
// creation thread stops and start-up reports it.
[[noreturn]] void broken_constant(const std::string& what) {
    // The exception leaves the builder, and with it generate_context, without producing a context.
    throw std::logic_error(what);
}

appshell::SecuritySettings security_settings() {
    appshell::SecuritySettings security;
    // The page policy widened by the build's extra connect sources; a build with none keeps the
    // constant policy unchanged.
    security.csp = page_policy(build_settings::page_extra_connect_sources);
    security.dangerous_disable_asset_csp_modification = {"style-src"};
    security.asset_protocol = {false, {}};
    security.pattern = appshell::Pattern::plain;
    return security;
}

appshell::BuildSettings build_settings() {
    // Parsing here only validates the constant; the plain string is what gets stored.
    if (!boost::urls::parse_uri(dev_url)) {
        broken_constant("the development address does not parse");
    }
    appshell::BuildSettings build;
    build.dev_url = dev_url;
    build.frontend_dist = "../dist";
    build.remove_unused_commands = false;
    return build;
}

appshell::BundleSettings bundle_settings() {
    appshell::BundleSettings bundle;
    bundle.active = true;
    bundle.targets = "all";
    bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                   "icons/icon.icns", "icons/icon.ico"};
    bundle.license_file = "scripts/copyright";
    bundle.windows.allow_downgrades = true;
    bundle.macos.minimum_system_version = "10.13";
    bundle.macos.dmg_window_width = 660;
    bundle.macos.dmg_window_height = 400;
    bundle.macos.dmg_app_position = {180, 170};
    bundle.macos.dmg_applications_link_position = {480, 170};
    bundle.ios_minimum_system_version = "14.0";
    bundle.android_min_sdk_version = 24;
    return bundle;
}

std::map<std::string, std::string> plugin_settings() {
    boost::json::object updater;
    // The updater's settings are a JSON object with a one-element endpoints array and the public
    // key. They are serialized to text and stored under the key "updater".
    updater["endpoints"] = boost::json::array{boost::json::string(updater_endpoint())};
    updater["pubkey"] = updater_public_key();
    return {{"updater", boost::json::serialize(updater)}};
}

appshell::PackageIdentity package_identity() {
    // Only major, minor and patch reach the identity, so a pre-release or build suffix in
    // package_version would be dropped.
    const auto version = parse_semver(package_version);
    if (!version) {
        broken_constant("the package version does not parse: " + version.error());
    }
    return {product_name,
            {version->major, version->minor, version->patch},
            build_settings::package_authors,
            build_settings::package_description,
            "zuvo"};
}

appshell::Image default_window_icon() {
    const auto icon = default_icon_pixels();
    // Copies the embedded RGBA bytes into the image's own storage, keeping the width and height.
    return {icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};
}

} // namespace

std::string page_policy(std::string_view extra_connect_sources) {
    std::string policy(content_security_policy);
    if (extra_connect_sources.empty()) {
        return policy;
    }
    constexpr std::string_view connect = "connect-src ";
    const auto end = policy.find(';', policy.find(connect));
    policy.insert(end, " " + std::string(extra_connect_sources));
    return policy;
}

appshell::WindowSettings main_window_settings() {
    appshell::WindowSettings window;
    window.label = "main";
    window.create = true;
    window.url = "index.html";
    window.drag_drop_enabled = true;
    window.center = false;
    window.width = 450;
    window.height = 715;
    window.min_width = 450;
    window.min_height = 715;
    window.resizable = false;
    window.maximizable = false;
    window.minimizable = true;
    window.closable = true;
    window.title = product_name;
    window.fullscreen = false;
    window.focus = true;
    window.focusable = true;
    window.transparent = true;
    window.maximized = false;
    window.visible = false;
    window.decorations = false;
    window.skip_taskbar = false;
    window.title_bar_style = appshell::TitleBarStyle::visible;
    window.shadow = true;
    window.incognito = false;
    window.zoom_hotkeys_enabled = false;
    window.browser_extensions_enabled = false;
    window.use_https_scheme = false;
    window.javascript_disabled = false;
    window.allow_link_preview = true;
    window.scroll_bar_style = appshell::ScrollBarStyle::default_style;
    // The page's own rounded background, drawn by the window until the page draws: the
    // theme's primary background in the desktop's scheme, which the page's default theme
    // follows.
    window.backdrop = appshell::WindowSettings::Backdrop{"#ffffff", 8, "#1a1f26"};
    return window;
}

// The double-braced placeholders stay literal for the updater plugin to fill. The rest joins the
// build settings as base URL + "/updates/" + identifier + "/" + segment.
std::string updater_endpoint() {
    return std::string(build_settings::updater_base_url) + "/updates/" +
           build_settings::app_identifier + "/" + build_settings::updater_segment +
           "/{{target}}-{{arch}}?binaryVersion={{current_version}}";
}

std::string updater_public_key() {
    return build_settings::updater_public_key;
}

std::string updater_segment() {
    return build_settings::updater_segment;
}

appshell::ShellContext generate_context(std::shared_ptr<const appshell::AssetSource> assets) {
    appshell::ShellConfiguration configuration;
    configuration.product_name = product_name;
    configuration.version = package_version;
    configuration.identifier = build_settings::app_identifier;
    configuration.app.windows = {main_window_settings()};
    configuration.app.security = security_settings();
    configuration.build = build_settings();
    configuration.bundle = bundle_settings();
    configuration.plugins = plugin_settings();

    appshell::ShellContext context;
    context.configuration = std::move(configuration);
    context.assets = std::move(assets);
    // A broken constant throws in build_settings or package_identity, so the exception leaves this
    // call before any context is returned.
    context.package_identity = package_identity();
    context.permission_authority = permission_authority();
    context.default_window_icon = default_window_icon();
    return context;
}

} // namespace zuvo::shell::config
