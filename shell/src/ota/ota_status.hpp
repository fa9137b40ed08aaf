#pragma once

#include <optional>
#include <string>

namespace zuvo::ota {

// Where the bundle updates stand, as the page reads it. A snapshot; never stored.
struct OtaStatus {
    bool has_update = false;
    bool has_pending = false;
    std::optional<std::string> active_version;
    std::optional<std::string> current_bundle_hash;
    std::optional<std::string> pending_version;
    std::optional<std::string> pending_bundle_hash;
    std::optional<std::string> release_notes;
    friend bool operator==(const OtaStatus&, const OtaStatus&) = default;
};

// One compact JSON object with the seven keys in order, null for absent texts.
std::string ota_status_to_json(const OtaStatus& status);

} // namespace zuvo::ota
