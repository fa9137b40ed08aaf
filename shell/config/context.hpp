#pragma once

#include "appshell/core/asset_source.hpp"
#include "appshell/core/context.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace zuvo::shell::config {

// The product's name and the package version, as the context states them.
inline constexpr const char* product_name = "ZUVO";
inline constexpr const char* package_version = "0.9.0";

// The content-security policy of the pages the shell serves (185 characters). Its sources
// are the shell's own schemes, never their "http://ota.localhost" or "http://ipc.localhost"
// spellings: the shell serves its schemes under their own names, so those origins would be
// the network here (whatever listens on loopback port 80).
inline constexpr std::string_view content_security_policy =
    "default-src 'self' ota:; script-src 'self' ota:; style-src 'self' 'unsafe-inline' ota:; "
    "img-src 'self' data: https: ota:; connect-src 'self' https: ipc: ota:; "
    "font-src 'self' data: ota:";

// The policy with `extra_connect_sources` added to its connect-src; the policy itself
// when there are none (a release build).
std::string page_policy(std::string_view extra_connect_sources);

// The window "main": 450 x 715, frameless, transparent, created hidden.
appshell::WindowSettings main_window_settings();

// The self-update address template, before the plugin fills its placeholders.
std::string updater_endpoint();
// The base64 text of the key file that program updates are signed with.
std::string updater_public_key();
// The path segment naming the application shell in self-update addresses; the page
// builds its own update-information address with it.
std::string updater_segment();

// Builds the whole compiled-in context around the embedded files. Called once, on
// a thread of its own; nothing in it is read from disk.
appshell::ShellContext generate_context(std::shared_ptr<const appshell::AssetSource> assets);

} // namespace zuvo::shell::config
