#pragma once

#include "appshell/core/asset_source.hpp"
#include "appshell/core/window_types.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace appshell {

// The records an application is built from. The program fills them with its
// compiled-in constants; "none" values are empty optionals and leave the
// platform's default.

enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { default_style, fluent_overlay };

struct WindowSettings {
    std::string label;
    bool create = true;
    std::string url; // an application path, served by the application scheme
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x, y;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<bool> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title;
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<Theme> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::visible;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<std::string> background_color;
    // What a transparent window draws under its page, so that its first frame is not
    // empty before the page draws: the page's own starting background, a "#rrggbb"
    // colour filling the window with rounded corners; `dark_colour` in its place where
    // the desktop prefers a dark scheme (which the page is told), unless empty. None
    // leaves the window clear.
    struct Backdrop {
        std::string colour;
        double corner_radius = 0;
        std::string dark_colour{};
    };
    std::optional<Backdrop> backdrop;
    std::optional<std::string> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::string> data_directory;
    std::optional<std::string> data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;
};

enum class Pattern { plain, isolation };

struct AssetProtocolSettings {
    bool enable = false;
    std::vector<std::string> scope;
};

struct SecuritySettings {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    // Directives the shell leaves exactly as written when it completes the policy.
    std::vector<std::string> dangerous_disable_asset_csp_modification;
    AssetProtocolSettings asset_protocol;
    Pattern pattern = Pattern::plain;
    std::vector<std::string> capabilities;
    std::optional<std::map<std::string, std::string>> headers;
};

struct AppSettings {
    std::vector<WindowSettings> windows;
    SecuritySettings security;
    std::optional<std::string> tray_icon;
    bool macos_private_api = false;
    bool with_global_shell = false;
    bool enable_gtk_app_id = false;
};

struct BuildSettings {
    std::vector<std::string> additional_watch_folders;
    std::optional<std::string> dev_url;
    std::optional<std::vector<std::string>> features;
    std::optional<std::string> runner;
    std::optional<std::string> before_dev_command, before_build_command, before_bundle_command;
    std::string frontend_dist;
    bool remove_unused_commands = false;
};

struct WindowsBundleSettings {
    std::optional<std::string> digest_algorithm, certificate_thumbprint, timestamp_url;
    bool tsp = false;
    std::optional<std::string> sign_command;
    std::string webview_install_mode = "downloadBootstrapper";
    bool webview_install_silent = true;
    bool allow_downgrades = true;
};

struct DmgPoint {
    std::uint32_t x = 0, y = 0;
};

struct MacBundleSettings {
    std::string minimum_system_version;
    std::uint32_t dmg_window_width = 0, dmg_window_height = 0;
    DmgPoint dmg_app_position, dmg_applications_link_position;
};

struct BundleSettings {
    bool active = false;
    std::string targets = "all";
    bool create_updater_artifacts = false;
    std::optional<std::string> publisher, homepage, copyright, category;
    std::vector<std::string> icon;
    std::optional<std::vector<std::string>> resources;
    std::optional<std::string> license_file;
    std::optional<std::string> short_description, long_description;
    bool use_local_tools_dir = false;
    WindowsBundleSettings windows;
    MacBundleSettings macos;
    std::string ios_minimum_system_version;
    std::uint32_t android_min_sdk_version = 0;
};

struct ShellConfiguration {
    std::optional<std::string> schema;
    std::string product_name;
    std::optional<std::string> main_binary_name;
    std::string version;
    std::string identifier;
    AppSettings app;
    BuildSettings build;
    BundleSettings bundle;
    // Plugin name to its settings as JSON text.
    std::map<std::string, std::string> plugins;
};

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct PackageIdentity {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Decides which plugin commands a page may call. The plugin layer brings the
// resolved grant; a command key is "plugin:<name>|<command>".
class CommandAuthority {
  public:
    virtual ~CommandAuthority() = default;
    virtual bool allows(std::string_view command_key, std::string_view window_label) const = 0;
};

// Everything the application is built from; owned by the main thread once built.
struct ShellContext {
    ShellConfiguration configuration;
    PackageIdentity package_identity;
    Image default_window_icon;
    std::optional<Image> app_icon;
    std::optional<Image> tray_icon;
    std::shared_ptr<const CommandAuthority> permission_authority;
    std::shared_ptr<const AssetSource> assets;
};

} // namespace appshell
