// Folders that only the user may enter.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zuvo {

// Creates the folder and its missing parents for the user alone (0700), whatever the umask.
// Folders that exist are left as they are. Fails with the system's error number, ENOTDIR
// when something else stands in the folder's place.
std::expected<void, int> create_private_folders(const std::filesystem::path& folder);

// Makes the folder the user's alone: creates it as above, then takes the group's and others'
// rights from it and from everything below it, which an older program may have left open.
// Links inside are neither followed nor changed; an entry that cannot be changed (another
// user's) is left as it is. Fails with a text naming the folder when it cannot be created or
// opened.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

} // namespace zuvo
