#include "appshell/plugins/updater/update_download.hpp"

#include "common/http/status.hpp"

#include <charconv>
#include <chrono>
#include <fmt/format.h>

namespace appshell::updater {

namespace {

using namespace std::chrono_literals;

// A body that sends nothing for this long has stalled.
constexpr auto chunk_timeout = 60s;

std::optional<std::uint64_t> content_length(const zuvo::http::Headers& headers) {
    const auto field = zuvo::http::find_header(headers, "Content-Length");
    std::uint64_t length = 0;
    if (!field || field->empty()) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), length);
    if (error != std::errc{} || end != field->data() + field->size()) {
        return std::nullopt;
    }
    return length;
}

std::string too_large() {
    return fmt::format("Update download failed: the update is larger than {} bytes",
                       max_update_size);
}

} // namespace

boost::asio::awaitable<std::expected<StagedFile, std::string>>
download_verified(zuvo::http::Client client, Release release, PublicKey key,
                  std::filesystem::path program, ProgressSink progress) {
    const auto signature = decode_signature(release.signature);
    if (!signature) {
        co_return std::unexpected(signature.error());
    }
    if (auto header = verify_signature_header(key, *signature); !header) {
        co_return std::unexpected(header.error());
    }

    zuvo::http::Request get{.method = "GET", .url = release.url};
    get.headers.push_back({"Accept", "application/octet-stream"});
    auto response = co_await client.send(std::move(get));
    if (!response) {
        co_return std::unexpected(
            fmt::format("Update download failed: {}", response.error().display()));
    }
    if (response->status() < 200 || response->status() > 299) {
        co_return std::unexpected(fmt::format("Update download failed: {} answered {}", release.url,
                                              zuvo::http::status_display(response->status())));
    }
    const auto length = content_length(response->headers());
    if (length && *length > max_update_size) {
        co_return std::unexpected(too_large());
    }

    auto staged = StagedFile::create_beside(program);
    if (!staged) {
        co_return std::unexpected(staged.error());
    }
    progress({.kind = DownloadProgress::Kind::started, .content_length = length});
    Blake2b512 hasher;
    std::uint64_t received = 0;
    for (;;) {
        auto chunk = co_await response->next_chunk(chunk_timeout);
        if (!chunk) {
            co_return std::unexpected(
                fmt::format("Update download failed: {}", chunk.error().display()));
        }
        if (chunk->empty()) {
            break;
        }
        received += chunk->size();
        if (received > max_update_size) {
            co_return std::unexpected(too_large());
        }
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(chunk->data()), chunk->size());
        if (auto appended = staged->append(bytes); !appended) {
            co_return std::unexpected(appended.error());
        }
        if (signature->algorithm == SignatureAlgorithm::ed25519_prehashed) {
            hasher.update(bytes);
        }
        progress({.kind = DownloadProgress::Kind::progress, .chunk_length = bytes.size()});
    }
    progress({.kind = DownloadProgress::Kind::finished});

    const auto verified = signature->algorithm == SignatureAlgorithm::ed25519_prehashed
                              ? verify_prehashed(key, *signature, hasher.finish())
                              : staged->check_contents([&](std::span<const std::uint8_t> file) {
                                    return verify_file(key, *signature, file);
                                });
    if (!verified) {
        co_return std::unexpected(verified.error());
    }
    co_return std::move(*staged);
}

} // namespace appshell::updater
