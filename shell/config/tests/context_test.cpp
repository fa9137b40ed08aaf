/*
 * Checks the shell context that generate_context builds from the embedded assets. It covers the
 * exact policy text and how extra connect sources widen it, and the single hidden, frameless main
 * window. It also checks product identity, the default icon and the updater plugin's settings.
 * Last, it checks which plugin commands the permission authority lets each window invoke.
 */
#include "common/util/base64.hpp"
#include "shell/config/asset_provider.hpp"
#include "shell/config/context.hpp"
#include "shell_config_settings.hpp"
#include "zuvo_build_settings.hpp"

#include <gtest/gtest.h>

namespace {

using namespace zuvo::shell::config;

const appshell::ShellContext& context() {
    // A function-local static, built on first use and shared by every later test in the process.
    static const auto built = generate_context(std::make_shared<AssetProvider>(embedded_table()));
    return built;
}

TEST(Context, PolicyIsTheExactText) {
    // A fixed length, so any edit to the policy text shows up here.
    EXPECT_EQ(content_security_policy.size(), 185u);
    // The shell's schemes by their own names only: their plain-HTTP spellings are the network.
    EXPECT_EQ(content_security_policy.find(".localhost"), std::string_view::npos)
        << content_security_policy;
    // With no extra sources, page_policy returns the base policy unchanged.
    EXPECT_EQ(page_policy(""), content_security_policy);
    const auto& csp = context().configuration.app.security.csp;
    ASSERT_TRUE(csp);
    // The configured policy is the base widened by the build's own extra connect sources, and
    // style-src is the one directive listed as exempt from asset policy changes.
    EXPECT_EQ(*csp, page_policy(zuvo::build_settings::page_extra_connect_sources));
    EXPECT_EQ(context().configuration.app.security.dangerous_disable_asset_csp_modification,
              std::vector<std::string>{"style-src"});
}

TEST(Context, ExtraConnectSourcesWidenOnlyConnectSrc) {
    // Extras are appended at the end of connect-src, just before font-src.
    const auto policy = page_policy("http://127.0.0.1:47803");
    EXPECT_NE(policy.find("; connect-src 'self' https: ipc: ota: http://127.0.0.1:47803; font-src"),
              std::string::npos)
        << policy;
    // The address is 22 characters plus its leading space, hence 23 more than the base.
    EXPECT_EQ(policy.size(), content_security_policy.size() + 23);
}

TEST(Context, MainWindowIsHiddenFixedFramelessAndTransparent) {
    const auto& windows = context().configuration.app.windows;
    ASSERT_EQ(windows.size(), 1u);
    const auto& w = windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "ZUVO");
    EXPECT_EQ(w.width, 450);
    EXPECT_EQ(w.height, 715);
    EXPECT_EQ(w.min_width, 450);
    EXPECT_EQ(w.min_height, 715);
    // No upper width bound, but the minimum equals the size and resizing is off, so the window
    // stays 450 by 715.
    EXPECT_FALSE(w.max_width);
    EXPECT_FALSE(w.visible);
    EXPECT_FALSE(w.resizable);
    EXPECT_FALSE(w.maximizable);
    EXPECT_TRUE(w.minimizable);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.transparent);
    EXPECT_FALSE(w.background_color);
    // Until the page draws, the window shows the page's own rounded background, light or
    // dark as the desktop's scheme.
    ASSERT_TRUE(w.backdrop);
    EXPECT_EQ(w.backdrop->colour, "#ffffff");
    EXPECT_EQ(w.backdrop->dark_colour, "#1a1f26");
    EXPECT_EQ(w.backdrop->corner_radius, 8);
    EXPECT_FALSE(w.skip_taskbar);
    EXPECT_FALSE(w.incognito);
    EXPECT_FALSE(w.zoom_hotkeys_enabled);
    EXPECT_FALSE(w.center);
    EXPECT_TRUE(w.create);
}

TEST(Context, IdentityAndVersion) {
    const auto& c = context();
    EXPECT_EQ(c.configuration.product_name, "ZUVO");
    EXPECT_EQ(c.configuration.version, "0.9.0");
    EXPECT_EQ(c.configuration.identifier, zuvo::build_settings::app_identifier);
    EXPECT_EQ(c.package_identity.name, "ZUVO");
    EXPECT_EQ(c.package_identity.package_name, "zuvo");
    // The package version, split into parts, must agree with the configured "0.9.0".
    EXPECT_EQ(c.package_identity.version, (appshell::SemanticVersion{0, 9, 0}));
    EXPECT_FALSE(c.configuration.app.with_global_shell);
    EXPECT_EQ(c.configuration.build.frontend_dist, "../dist");
}

TEST(Context, DefaultIconIs256SquareRgba) {
    const auto& icon = context().default_window_icon;
    EXPECT_EQ(icon.width, 256u);
    EXPECT_EQ(icon.height, 256u);
    // 256 × 256 pixels at four bytes each is 262144 bytes.
    EXPECT_EQ(icon.rgba.size(), 262144u);
}

TEST(Context, UpdaterSettings) {
    // The placeholders {{target}}, {{arch}} and {{current_version}} stay unexpanded in the
    // endpoint text.
    EXPECT_EQ(updater_endpoint(),
              std::string(zuvo::build_settings::updater_base_url) + "/updates/" +
                  zuvo::build_settings::app_identifier +
                  "/shell/{{target}}-{{arch}}?binaryVersion={{current_version}}");
    const auto& plugins = context().configuration.plugins;
    ASSERT_EQ(plugins.size(), 1u);
    // The plugin's settings are JSON text, so the test reads fields by plain string search.
    const auto& updater = plugins.at("updater");
    EXPECT_NE(updater.find(R"("endpoints":[")"), std::string::npos);

    // Ten is the length of "pubkey":" itself, so start lands on the first key character and the
    // substring runs to the next quote.
    const auto start = updater.find(R"("pubkey":")") + 10;
    const std::string pubkey = updater.substr(start, updater.find('"', start) - start);
    // 152 base64 characters decode to 114 bytes: a 56-character first line, a newline, a
    // 56-character base64 line and a closing newline.
    EXPECT_EQ(pubkey.size(), 152u);
    const auto file = zuvo::base64_decode(pubkey);
    ASSERT_TRUE(file);
    const std::string text(file->begin(), file->end());
    EXPECT_EQ(text.size(), 114u);
    EXPECT_EQ(text.find('\n'), 56u) << "a comment line of 56 characters";
    EXPECT_TRUE(text.ends_with("\n"));
    // The second line starts at 57, right after the first newline, and must decode to 42 bytes
    // beginning 'E', 'd'.
    const auto key = zuvo::base64_decode(text.substr(57, 56));
    ASSERT_TRUE(key);
    ASSERT_EQ(key->size(), 42u);
    EXPECT_EQ((*key)[0], 'E');
    EXPECT_EQ((*key)[1], 'd');
}

struct Grant {
    const char* command;
    const char* window;
    bool allowed;
};

// Each Grant names a command, a window label and whether allows must answer yes.
class PermissionAuthority : public testing::TestWithParam<Grant> {};

TEST_P(PermissionAuthority, AllowsOnlyTheGrantedPluginCommandsFromMain) {
    const auto& authority = *context().permission_authority;
    EXPECT_EQ(authority.allows(GetParam().command, GetParam().window), GetParam().allowed)
        << GetParam().command << " from " << GetParam().window;
}

// Only granted plugin commands from "main" pass. Ungranted window commands, log, window "other", a
// different letter case and a program command without the plugin: prefix all give false.
INSTANTIATE_TEST_SUITE_P(Grants, PermissionAuthority,
                         testing::Values(Grant{"plugin:window|hide", "main", true},
                                         Grant{"plugin:window|start_dragging", "main", true},
                                         Grant{"plugin:http|fetch", "main", true},
                                         Grant{"plugin:fs|read_text_file", "main", true},
                                         Grant{"plugin:app|shell_version", "main", true},
                                         Grant{"plugin:window|close", "main", false},
                                         Grant{"plugin:window|minimize", "main", false},
                                         Grant{"plugin:window|set_size", "main", false},
                                         Grant{"plugin:log|log", "main", false},
                                         Grant{"plugin:window|hide", "other", false},
                                         Grant{"plugin:window|Hide", "main", false},
                                         Grant{"vpn_connect", "main", false}));

} // namespace
