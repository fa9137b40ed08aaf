#pragma once

#include "appshell/core/plugin.hpp"
#include "shell/src/ota/ota_scheme.hpp"

#include <filesystem>
#include <memory>
#include <string_view>

// Carries the page's local storage from the embedded user interface (app://localhost)
// to a downloaded bundle (ota://localhost). The two are different origins, so without
// this a user whose interface updates would lose what the page stored.
//
// The plugin's page script mirrors the embedded origin's local storage to the ota
// scheme's reserved path after every change; on the ota origin it copies that snapshot
// in once, at document start and before the page's own scripts, and marks it done in
// the ota origin's own storage.
namespace zuvo::ota {

// The ota scheme's request path that no bundle file can shadow.
inline constexpr std::string_view storage_carry_path = "/.zuvo/local-storage";

// The snapshot's file inside the bundle store's root (kept by a reset).
std::filesystem::path storage_snapshot_path(const std::filesystem::path& ota_root);

// A request to the reserved path: a POST from the embedded origin replaces the snapshot
// with its body (a JSON object of strings), 204; a GET answers the snapshot, or 404 when
// there is none. Anything else: 400, 403 or 405.
SchemeResponse answer_storage_carry(const SchemeRequest& request,
                                    const std::filesystem::path& ota_root);

// The plugin "storage-carry": its page script only, no commands.
std::unique_ptr<appshell::Plugin> make_storage_carry_plugin();

} // namespace zuvo::ota
