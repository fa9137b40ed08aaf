// The update check: ask the server, verify the signed manifest, hold it.
#include "common/http/status.hpp"
#include "common/util/base64.hpp"
#include "common/util/ed25519.hpp"
#include "common/util/form_urlencoded.hpp"
#include "shell/src/ota/asset_paths.hpp"
#include "shell/src/ota/manifest_reader.hpp"
#include "shell/src/ota/ota_manager.hpp"

#include <array>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/format.h>

namespace zuvo::ota {

namespace {

// A check answer is a manifest of a few dozen files; far more is not an answer.
constexpr std::size_t max_check_body = 4 * 1024 * 1024;

// The platform's name as the update server knows it.
constexpr std::string_view os_name = "windows";

// The result is joined after base_url + "/updates/", so any value holding a scheme, "..", a
// leading slash or a control character is refused. For example, "b/1" passes while "../x" and "/x"
// fail.
std::expected<void, std::string> check_assets_url(std::string_view assets_url) {
    if (assets_url.find("://") != std::string_view::npos ||
        assets_url.find("..") != std::string_view::npos || assets_url.starts_with('/') ||
        has_control_character(assets_url)) {
        return std::unexpected(fmt::format("Invalid assetsUrl in manifest: {}", assets_url));
    }
    return {};
}

// Verify, then parse: the reader only ever sees signed text.
std::expected<OtaManifest, std::string> verified_manifest(const OtaCheckResponse& response,
                                                          const OtaSettings& settings) {
    // A response without a signature is refused outright.
    if (!response.signature) {
        return std::unexpected("OTA manifest missing signature (pubkey configured)");
    }
    const auto key = base64_decode(settings.verification_key);
    if (!key) {
        return std::unexpected("Invalid pubkey base64: " + key.error());
    }
    const auto signature = base64_decode(*response.signature);
    if (!signature) {
        return std::unexpected("Invalid signature base64: " + signature.error());
    }
    // The signature is checked over the manifest text exactly as received, before any parsing.
    const auto signed_text = std::span(
        reinterpret_cast<const std::uint8_t*>(response.manifest.data()), response.manifest.size());
    if (!ed25519_verify(*key, *signature, signed_text)) {
        return std::unexpected("OTA manifest signature verification failed");
    }
    // Parsing happens only after verification succeeds.
    auto manifest = read_manifest(response.manifest);
    if (!manifest) {
        return std::unexpected("Failed to parse manifest: " + manifest.error());
    }
    if (auto checked = check_assets_url(manifest->assets_url); !checked) {
        return std::unexpected(checked.error());
    }
    manifest->assets_url = settings.base_url + "/updates/" + manifest->assets_url;
    return manifest;
}

} // namespace

// The reply is turned into a status in every case. A 204 clears the held manifest. A verified
// manifest replaces it. Any failure returns an error and leaves whatever was held before.
boost::asio::awaitable<std::expected<OtaStatus, std::string>>
OtaManager::check_update(std::string js_version, std::optional<std::chrono::milliseconds> bound) {
    std::string version;
    std::string current_hash;
    {
        const auto state = co_await state_.read();
        // The active version wins over the caller's js_version. With no active bundle,
        // currentBundleHash is sent empty.
        version = state->active_version.value_or(js_version);
        current_hash = state->active_bundle_hash.value_or("");
    }

    const auto address = fmt::format("{}/updates/{}/{}/check", settings_.base_url,
                                     settings_.app_identifier, settings_.check_segment);
    auto url = boost::urls::parse_absolute_uri(address);
    if (!url) {
        co_return std::unexpected("Invalid URL: " + url.error().message());
    }
    const std::array<FormPair, 5> pairs{{
        {"jsVersion", version},
        {"binaryVersion", BINARY_VERSION},
        {"currentBundleHash", current_hash},
        {"runtimeVersion", RUNTIME_VERSION},
        {"os", os_name},
    }};
    boost::urls::url check_url(*url);
    // With an active 1.0.0 bundle "aa" the query reads
    // jsVersion=1.0.0&binaryVersion=…&currentBundleHash=aa&runtimeVersion=…&os=windows.
    check_url.set_encoded_query(form_urlencoded(pairs));

    // The check reports no progress: its bound covers the head and the body together.
    const ProgressDeadline deadline(bound);
    // Both the send and the body read get only what is left of the one deadline, so a slow head
    // leaves less time for the body.
    http::Request request{.method = "GET", .url = std::string(check_url.buffer())};
    auto response = co_await http_.send(std::move(request), deadline.remaining());
    if (!response) {
        co_return std::unexpected("Request failed: " + response.error().display());
    }
    const auto status = response->status();
    // 204 means nothing to offer, so any manifest from an earlier check is dropped before the
    // status is reported.
    if (status == 204) {
        {
            const auto held = co_await pending_manifest_.write();
            *held = std::nullopt;
        }
        co_return co_await get_status();
    }
    if (status < 200 || status > 299) {
        co_return std::unexpected("Server returned " + http::status_display(status));
    }

    // The body is read only up to max_check_body, 4 MiB.
    auto body = co_await response->read_all(max_check_body, deadline.remaining());
    if (!body) {
        co_return std::unexpected("Failed to parse check response: " + body.error().display());
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body->data());
    const auto check = read_check_response({bytes, body->size()});
    if (!check) {
        // Any parse failure is reported with the same generic decode error text.
        co_return std::unexpected("Failed to parse check response: " +
                                  http::HttpError::decode().display());
    }
    auto manifest = verified_manifest(*check, settings_);
    if (!manifest) {
        co_return std::unexpected(manifest.error());
    }
    {
        // The manifest is held only after it has passed signature, parse and assets_url checks.
        const auto held = co_await pending_manifest_.write();
        *held = std::move(*manifest);
    }
    co_return co_await get_status();
}

} // namespace zuvo::ota
