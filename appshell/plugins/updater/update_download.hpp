// Downloading an offered release beside the program file and verifying it.
#pragma once

#include "appshell/plugins/updater/minisign.hpp"
#include "appshell/plugins/updater/network_bounds.hpp"
#include "appshell/plugins/updater/program_file.hpp"
#include "appshell/plugins/updater/release.hpp"
#include "common/http/client.hpp"

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace appshell::updater {

// What the page's progress events report: the start with the announced length, each
// piece received, and the end of the body.
struct DownloadProgress {
    enum class Kind { started, progress, finished };
    Kind kind = Kind::started;
    std::optional<std::uint64_t> content_length{}; // started
    std::uint64_t chunk_length = 0;                // progress
};
using ProgressSink = std::function<void(const DownloadProgress&)>;

// No program file comes near this; a larger answer is refused.
inline constexpr std::uint64_t max_update_size = 512ull * 1024 * 1024;

// Checks the signature's key id and trusted comment first, so a release signed by
// another key is refused before anything is fetched; then streams the body into a
// staged file beside `program` and verifies the file's signature. Only a verified
// file comes back; any failure removes what was written. The head, each silence in
// the body and the body's rate are bounded by `bounds`.
boost::asio::awaitable<std::expected<StagedFile, std::string>>
download_verified(zuvo::http::Client client, Release release, PublicKey key,
                  std::filesystem::path program, NetworkBounds bounds, ProgressSink progress);

} // namespace appshell::updater
