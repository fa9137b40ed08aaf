// The self-update plugin: "check" asks the update endpoints for a newer release of
// the program, "download_and_install" (or "download", then "install") fetches it,
// verifies its signature with the compiled-in key and replaces the program file.
// The page relaunches the program afterwards.
#pragma once

#include "appshell/core/plugin.hpp"
#include "appshell/plugins/updater/network_bounds.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace appshell {

struct UpdaterSettings {
    // Address templates with {{target}}, {{arch}} and {{current_version}}.
    std::vector<std::string> endpoints;
    // The base64 text of the minisign public-key file.
    std::string pubkey;
    // The running program's version, "0.9.0".
    std::string current_version;
    // The operating system's name in the address: the product's target.
    std::string target = "windows";
    // The processor architecture; empty: this machine's ("x86_64", "aarch64").
    std::string arch;
    // The file an update replaces; empty: the running program's file.
    std::filesystem::path program;
    // The program file the build of this program wrote, if any: an update never replaces
    // that file (a demo or test build runs from it).
    std::filesystem::path build_output = {};
    // How long checks and downloads may take.
    updater::NetworkBounds bounds{};
};

std::unique_ptr<Plugin> make_updater_plugin(UpdaterSettings settings);

} // namespace appshell
