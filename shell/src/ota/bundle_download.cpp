// The download: put the held update's files together in a staging folder, each
// verified by its digest, then move the folder into place and record it as pending.
#include "common/http/status.hpp"
#include "common/util/no_follow.hpp"
#include "common/util/os_error.hpp"
#include "common/util/sha256.hpp"
#include "shell/src/ota/asset_paths.hpp"
#include "shell/src/ota/bundle_store.hpp"
#include "shell/src/ota/file_io.hpp"
#include "shell/src/ota/ota_manager.hpp"
#include "shell/src/ota/ota_paths.hpp"
#include "shell/src/ota/progress_deadline.hpp"

#include <array>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <map>

namespace zuvo::ota {

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr std::size_t attempts_per_file = 3;
// The wait after a failed attempt, by the number of that attempt minus one.
constexpr std::array<std::chrono::milliseconds, 2> retry_waits{500ms, 1000ms};
// No file of a user-interface bundle comes near this; a larger body is cut off.
constexpr std::size_t max_file_size = 64 * 1024 * 1024;

bool digest_matches(std::span<const std::uint8_t> bytes, std::string_view hash) {
    return constant_time_equal(sha256_hex(bytes), hash);
}

// One attempt's outcome: the body, or the text it would end the run with and whether
// another attempt may follow.
struct AttemptFailure {
    std::string text;
    bool retry;
};

// Reads the body in pieces, hashing as it comes, within the size bound. Its bytes are
// progress once they come fast enough.
boost::asio::awaitable<std::expected<std::pair<Bytes, std::string>, http::HttpError>>
read_hashed_body(http::Response& response, ProgressDeadline& deadline) {
    Bytes body;
    Sha256 hasher;
    for (;;) {
        auto chunk = co_await response.next_chunk(deadline.remaining());
        if (!chunk) {
            co_return std::unexpected(chunk.error());
        }
        if (chunk->empty()) {
            co_return std::pair{std::move(body), to_hex(hasher.finish())};
        }
        deadline.received(chunk->size());
        if (body.size() + chunk->size() > max_file_size) {
            response.drop();
            co_return std::unexpected(
                http::HttpError{http::ErrorKind::body,
                                fmt::format("response body exceeds {} bytes", max_file_size)});
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk->data());
        hasher.update(std::span(bytes, chunk->size()));
        body.insert(body.end(), bytes, bytes + chunk->size());
    }
}

boost::asio::awaitable<std::expected<Bytes, AttemptFailure>>
attempt_download(const http::Client& http, std::string address, const OtaAsset& asset,
                 ProgressDeadline& deadline) {
    const auto failed = [&](std::string cause, bool retry) {
        return std::unexpected(
            AttemptFailure{fmt::format("Failed to download {}: {}", asset.path, cause), retry});
    };
    http::Request request{.method = "GET", .url = std::move(address)};
    auto response = co_await http.send(std::move(request), deadline.remaining());
    if (!response) {
        co_return failed(response.error().display(), true);
    }
    const auto status = response->status();
    if (status >= 400 && status <= 499) {
        co_return failed(http::status_display(status), false);
    }
    if (status >= 500 && status <= 599) {
        co_return failed(http::status_display(status), true);
    }
    if (status < 200 || status > 299) {
        co_return failed(http::status_display(status), false);
    }
    auto body = co_await read_hashed_body(*response, deadline);
    if (!body) {
        co_return std::unexpected(AttemptFailure{
            fmt::format("Failed to read {}: {}", asset.path, body.error().display()), true});
    }
    auto& [bytes, digest] = *body;
    if (!constant_time_equal(digest, asset.hash)) {
        co_return std::unexpected(
            AttemptFailure{fmt::format("Hash mismatch for {}: expected {}, got {}", asset.path,
                                       asset.hash, digest),
                           true});
    }
    co_return std::move(bytes);
}

std::expected<void, std::string> write_asset(const Parent& place,
                                             std::span<const std::uint8_t> bytes,
                                             std::string_view what, std::string_view path) {
    if (auto written = write_file_at(place.folder.get(), place.name, bytes, true); !written) {
        return std::unexpected(fmt::format("{} {}: {}", what, path, written.error()));
    }
    return {};
}

// Copies the bundle's same file to the destination when it holds the asset's bytes; none
// when it is missing, unreadable, not a plain file or holds others. `what` names the
// source in a write failure.
std::optional<std::expected<void, std::string>> copy_if_same(int bundles, std::string_view bundle,
                                                             const Parent& destination,
                                                             const OtaAsset& asset,
                                                             std::string_view what) {
    const auto bytes = read_bundle_file(bundles, bundle, asset.path);
    if (!bytes || !digest_matches(*bytes, asset.hash)) {
        return std::nullopt;
    }
    return write_asset(destination, *bytes, what, asset.path);
}

// Renames the staging folder to the final name. What stands there (an earlier copy of the
// bundle, which the state may name as pending) is exchanged out in the same step and
// removed after, so that the final name holds a whole bundle at every instant.
std::expected<void, int> put_in_place(int bundles, const std::string& staging,
                                      const std::string& final_name) {
    if (::renameat2(bundles, staging.c_str(), bundles, final_name.c_str(), RENAME_EXCHANGE) == 0) {
        (void)remove_tree_at(bundles, staging);
        return {};
    }
    // ENOENT: nothing stands there. EINVAL: a file system that cannot exchange.
    const int error = errno;
    if (error != ENOENT && error != EINVAL) {
        return std::unexpected(error);
    }
    if (error == EINVAL) {
        (void)remove_tree_at(bundles, final_name);
    }
    if (::renameat(bundles, staging.c_str(), bundles, final_name.c_str()) != 0) {
        return std::unexpected(errno);
    }
    return {};
}

} // namespace

boost::asio::awaitable<std::expected<std::vector<std::uint8_t>, std::string>>
OtaManager::download_asset(const OtaManifest& manifest, const OtaAsset& asset,
                           ProgressDeadline& deadline) {
    const auto address = asset_address(manifest.assets_url, asset.hash, asset.path);
    for (std::size_t attempt = 1;; ++attempt) {
        auto outcome = co_await attempt_download(http_, address, asset, deadline);
        if (outcome) {
            co_return std::move(*outcome);
        }
        // A run that has heard nothing for its whole bound ends, whatever the attempt.
        if (!outcome.error().retry || attempt == attempts_per_file || deadline.ran_out()) {
            co_return std::unexpected(std::move(outcome.error().text));
        }
        boost::asio::steady_timer wait(co_await boost::asio::this_coro::executor,
                                       retry_waits[attempt - 1]);
        co_await wait.async_wait(boost::asio::use_awaitable);
    }
}

boost::asio::awaitable<VoidResult>
OtaManager::download_pending_bundle(std::optional<std::chrono::milliseconds> stall_bound) {
    const auto one_at_a_time = co_await download_lock_.write();

    std::optional<OtaManifest> held;
    {
        const auto manifest = co_await pending_manifest_.read();
        held = *manifest;
    }
    if (!held) {
        co_return std::unexpected("No pending update");
    }
    const OtaManifest& manifest = *held;

    // The hash names the bundle's folders.
    if (const auto final_dir = bundle_dir(manifest.bundle_hash); !final_dir) {
        co_return std::unexpected(final_dir.error());
    }
    // The active bundle's files, when it is another bundle: an update shares most of them.
    std::optional<std::string> active_other;
    if (const auto active = active_bundle();
        active && *active != manifest.bundle_hash && is_valid_bundle_hash(*active)) {
        active_other = *active;
    }
    const auto resets_at_start = resets_.load();
    const auto ota_root = ota_dir(app_handle_);
    // Every folder below the store's root is reached without following a link.
    const auto bundles = open_bundles(ota_root, true);
    if (!bundles) {
        if (is_damaged_store(bundles.error())) {
            // Something planted stands where the store's folder should be: a reset removes
            // it without following it, and the held update goes with the store.
            (void)co_await reset();
        }
        co_return std::unexpected("Failed to create temp dir: " + os_error_text(bundles.error()));
    }
    const auto staging_name = std::string(staging_prefix) + manifest.bundle_hash;
    const auto staging = bundles_dir(ota_root) / staging_name;
    (void)remove_tree_at(bundles->get(), staging_name);
    const auto staging_folder = make_folder_at(bundles->get(), staging_name);
    if (!staging_folder) {
        co_return std::unexpected("Failed to create temp dir: " +
                                  os_error_text(staging_folder.error()));
    }

    // Any failure from here on takes the staging folder with it.
    const auto fail = [&](std::string text) {
        (void)remove_tree_at(bundles->get(), staging_name);
        return std::unexpected(std::move(text));
    };
    // A digest fetched in this run, with the destination and the manifest path of its file.
    struct Fetched {
        std::filesystem::path destination;
        std::string path;
    };
    std::map<std::string, Fetched> fetched_this_run;
    // One bound for the whole run, across its files and the gaps between them. Its clock
    // runs only while the run waits on the server: the wait for the lock above and the
    // run's own file work are no silence of the server's.
    ProgressDeadline deadline(stall_bound);
    deadline.pause();
    for (const auto& asset : manifest.assets) {
        if (auto checked = check_asset_path(asset.path); !checked) {
            co_return fail(checked.error());
        }
        const auto destination = join_asset_path(staging, asset.path);
        if (!is_inside(destination, staging)) {
            co_return fail(fmt::format("Path traversal detected: {}", asset.path));
        }
        const auto place = make_parent_beneath(staging_folder->get(), asset.path);
        if (!place) {
            co_return fail("Failed to create dir: " + os_error_text(place.error()));
        }

        // An earlier copy of this bundle.
        if (const auto copied = copy_if_same(bundles->get(), manifest.bundle_hash, *place, asset,
                                             "Failed to copy existing")) {
            if (!*copied) {
                co_return fail(copied->error());
            }
            continue;
        }
        // The user interface compiled into the program.
        if (auto embedded = app_handle_.lookup_embedded_asset(asset.path);
            embedded && digest_matches(embedded->bytes, asset.hash)) {
            if (auto written =
                    write_asset(*place, embedded->bytes, "Failed to copy embedded", asset.path);
                !written) {
                co_return fail(written.error());
            }
            continue;
        }
        // The same digest, fetched earlier in this run (to this very file when the
        // manifest lists it twice: nothing to copy then).
        if (const auto earlier = fetched_this_run.find(asset.hash);
            earlier != fetched_this_run.end()) {
            if (earlier->second.destination == destination) {
                continue;
            }
            const auto bytes = read_bundle_file(bundles->get(), staging_name, earlier->second.path);
            if (!bytes) {
                co_return fail(
                    fmt::format("Failed to copy dedup {}: {}", asset.path, bytes.error()));
            }
            if (auto copied = write_asset(*place, *bytes, "Failed to copy dedup", asset.path);
                !copied) {
                co_return fail(copied.error());
            }
            continue;
        }
        // The same file of the active bundle.
        if (const auto copied = active_other ? copy_if_same(bundles->get(), *active_other, *place,
                                                            asset, "Failed to copy active")
                                             : std::nullopt) {
            if (!*copied) {
                co_return fail(copied->error());
            }
            continue;
        }
        deadline.resume();
        auto bytes = co_await download_asset(manifest, asset, deadline);
        deadline.pause();
        if (!bytes) {
            co_return fail(std::move(bytes.error()));
        }
        if (auto written = write_asset(*place, *bytes, "Failed to write", asset.path); !written) {
            co_return fail(written.error());
        }
        fetched_this_run.emplace(asset.hash, Fetched{destination, asset.path});
    }

    sync_folder(*staging_folder);
    {
        // Held from the rename to the state change, so a reset sees both or neither.
        const auto state = co_await state_.write();
        if (resets_.load() != resets_at_start) {
            // The files written before the reset went with it.
            co_return fail("Failed to finalize bundle: " + os_error_text(ENOENT));
        }
        if (state->active_bundle_hash == manifest.bundle_hash) {
            // The window is served from that folder: it stays as it is, and activating
            // the pending bundle only moves the version.
            (void)remove_tree_at(bundles->get(), staging_name);
        } else {
            // Only the folder this run filled goes into place, never a link or folder
            // put at its name since; what stands at the final name goes, a link included
            // (never what it names).
            if (!is_entry_of(bundles->get(), staging_name, staging_folder->get())) {
                co_return fail("Failed to finalize bundle: " + os_error_text(ESTALE));
            }
            if (const auto placed =
                    put_in_place(bundles->get(), staging_name, manifest.bundle_hash);
                !placed) {
                co_return fail("Failed to finalize bundle: " + os_error_text(placed.error()));
            }
            sync_folder(*bundles);
        }
        state->pending_bundle_hash = manifest.bundle_hash;
        state->pending_version = manifest.version;
        state->runtime_version = RUNTIME_VERSION;
        state->binary_version = BINARY_VERSION;
    }
    co_return co_await save_state();
}

} // namespace zuvo::ota
