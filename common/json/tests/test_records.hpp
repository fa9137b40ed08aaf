/*
 * Sample record types for the reader tests, each paired with a json_record overload that
 * record_tag<T> selects. An overload gives the name that messages use for the record, such as
 * "struct VpnConfig". It also lists the fields in order, tying each JSON key to a member. That
 * listed order is also each value's position when a record is read from an array. Fields marked
 * with_default may be absent, while other absent fields are reported as missing. Endpoint shows a
 * field read from a JSON string through a parsing function.
 */
#pragma once

// Records shaped like the product's: nested lists of records, optional and defaulted fields,
// u16/u32/u64 numbers, strings, booleans and a field read through a custom string reader.

#include "common/json/record.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zuvo::json::samples {

struct DownloadSize {
    std::uint64_t bytes = 0;
    std::string url;
    friend bool operator==(const DownloadSize&, const DownloadSize&) = default;
};

// upload_url is a std::optional, so unlike the three other fields it can be left empty.
struct Provider {
    std::string name;
    std::string ping_url;
    std::vector<DownloadSize> download_urls;
    std::optional<std::string> upload_url;
    friend bool operator==(const Provider&, const Provider&) = default;
};

// Read under the record name "SpeedtestConfig". providers is its first field, which is why
// documents with only unknown keys fail with missing field `providers`.
struct SpeedConfig {
    std::vector<Provider> providers;
    std::uint32_t ping_count = 0;
    std::uint32_t ping_timeout_ms = 0;
    std::uint32_t download_timeout_ms = 0;
    std::uint32_t upload_timeout_ms = 0;
    std::uint32_t min_test_duration_secs = 0;
    std::uint32_t progress_interval_ms = 0;
    friend bool operator==(const SpeedConfig&, const SpeedConfig&) = default;
};

inline auto json_record(record_tag<DownloadSize>) {
    return record<DownloadSize>("DownloadSize", field("bytes", &DownloadSize::bytes),
                                field("url", &DownloadSize::url));
}

inline auto json_record(record_tag<Provider>) {
    return record<Provider>("Provider", field("name", &Provider::name),
                            field("ping_url", &Provider::ping_url),
                            field("download_urls", &Provider::download_urls),
                            field("upload_url", &Provider::upload_url));
}

inline auto json_record(record_tag<SpeedConfig>) {
    return record<SpeedConfig>(
        "SpeedtestConfig", field("providers", &SpeedConfig::providers),
        field("ping_count", &SpeedConfig::ping_count),
        field("ping_timeout_ms", &SpeedConfig::ping_timeout_ms),
        field("download_timeout_ms", &SpeedConfig::download_timeout_ms),
        field("upload_timeout_ms", &SpeedConfig::upload_timeout_ms),
        field("min_test_duration_secs", &SpeedConfig::min_test_duration_secs),
        field("progress_interval_ms", &SpeedConfig::progress_interval_ms));
}

// The settings file: one switch, true when absent.
struct Settings {
    // Defaults to true here and also through with_default(true) in the record, so a file without
    // the key leaves reporting on.
    bool crash_reporting = true;
    friend bool operator==(const Settings&, const Settings&) = default;
};

inline auto json_record(record_tag<Settings>) {
    return record<Settings>(
        "AppConfig", field("crash_reporting", &Settings::crash_reporting).with_default(true));
}

struct Asset {
    std::string path;
    std::string hash;
    friend bool operator==(const Asset&, const Asset&) = default;
};

struct Manifest {
    std::string version;
    std::string bundle_hash;
    std::string assets_url;
    std::vector<Asset> assets;
    std::optional<std::string> release_notes;
    std::string created_at;
    friend bool operator==(const Manifest&, const Manifest&) = default;
};

inline auto json_record(record_tag<Asset>) {
    return record<Asset>("OtaAsset", field("path", &Asset::path), field("hash", &Asset::hash));
}

// The JSON keys are camelCase while the members are snake_case. Only releaseNotes carries
// with_default; every other key is required.
inline auto json_record(record_tag<Manifest>) {
    return record<Manifest>("OtaManifest", field("version", &Manifest::version),
                            field("bundleHash", &Manifest::bundle_hash),
                            field("assetsUrl", &Manifest::assets_url),
                            field("assets", &Manifest::assets),
                            field("releaseNotes", &Manifest::release_notes).with_default(),
                            field("createdAt", &Manifest::created_at));
}

struct CheckResponse {
    std::string manifest;
    std::optional<std::string> signature;
    friend bool operator==(const CheckResponse&, const CheckResponse&) = default;
};

inline auto json_record(record_tag<CheckResponse>) {
    return record<CheckResponse>("OtaCheckResponse", field("manifest", &CheckResponse::manifest),
                                 field("signature", &CheckResponse::signature));
}

// A stand-in for an address type read from a string.
struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// Splits at the last colon, so the host may itself contain colons; the host and the port must both
// be non-empty. For "h:1" the result is host "h" and port 1, while "host" has no colon and fails.
inline std::expected<Endpoint, std::string> parse_endpoint(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        return std::unexpected("invalid socket address syntax");
    }
    unsigned port = 0;
    for (char c : text.substr(colon + 1)) {
        // The port is built one digit at a time and checked after each one, so "65536" fails on
        // its final digit and the value never nears wrap-around. Any non-digit character fails as
        // well.
        if (c < '0' || c > '9' || (port = port * 10 + static_cast<unsigned>(c - '0')) > 65535) {
            return std::unexpected("invalid socket address syntax");
        }
    }
    return Endpoint{std::string(text.substr(0, colon)), static_cast<std::uint16_t>(port)};
}

struct Tunnel {
    Endpoint endpoint;
    std::vector<std::string> addresses;
    std::uint16_t mtu = 0;
    std::optional<std::uint16_t> keepalive;
    friend bool operator==(const Tunnel&, const Tunnel&) = default;
};

// parse_endpoint reads the endpoint from a JSON string. "socket address" names the expected type
// in type errors, and parse_endpoint's error text becomes the whole message.
inline auto json_record(record_tag<Tunnel>) {
    return record<Tunnel>(
        "VpnConfig",
        field("endpoint", &Tunnel::endpoint, string_as<Endpoint>("socket address", parse_endpoint)),
        field("addresses", &Tunnel::addresses), field("mtu", &Tunnel::mtu),
        field("keepalive", &Tunnel::keepalive));
}

struct Filters {
    bool ads = false;
    bool trackers = false;
    bool malware = false;
    friend bool operator==(const Filters&, const Filters&) = default;
};

// Every flag has a default, so {} gives all false and an array form may stop early, filling the
// flags in the order listed.
inline auto json_record(record_tag<Filters>) {
    return record<Filters>("DnsFilters", field("ads", &Filters::ads).with_default(),
                           field("trackers", &Filters::trackers).with_default(),
                           field("malware", &Filters::malware).with_default());
}

} // namespace zuvo::json::samples
