#pragma once

#include "appshell/core/plugin.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace appshell {

struct SecureStorageSettings {
    // Stored as an attribute of every item, so that our entries stay apart from
    // other programs' in the user's keyring.
    std::string application_id;
    // Folder of the fallback file; none: the application's data folder.
    std::optional<std::filesystem::path> data_dir{};
    // The file alone, never the Secret Service: for a build whose credentials must
    // stay in its own data folder.
    bool file_only = false;
};

// The plugin "secure-storage": the page's protected credential storage.
//   get {key}          -> the stored text, or null
//   set {key, value}   -> null
//   delete {key}       -> null (also for a key that is not stored)
// Values go to the Secret Service; when none answers at all, to a file that only the
// user can read (see ProtectedStorage). The work runs off the main thread, one call at a time in
// order of arrival. Values never appear in a log or an error text.
std::unique_ptr<Plugin> make_secure_storage_plugin(SecureStorageSettings settings);

} // namespace appshell
