#include "shell/src/ota/ota_status.hpp"

#include "shell/src/ota/json_text.hpp"

namespace zuvo::ota {

std::string ota_status_to_json(const OtaStatus& status) {
    std::string text = "{\"hasUpdate\":";
    text += status.has_update ? "true" : "false";
    text += ",\"hasPending\":";
    text += status.has_pending ? "true" : "false";
    text += ",\"activeVersion\":";
    append_json_optional(text, status.active_version);
    text += ",\"currentBundleHash\":";
    append_json_optional(text, status.current_bundle_hash);
    text += ",\"pendingVersion\":";
    append_json_optional(text, status.pending_version);
    text += ",\"pendingBundleHash\":";
    append_json_optional(text, status.pending_bundle_hash);
    text += ",\"releaseNotes\":";
    append_json_optional(text, status.release_notes);
    text += '}';
    return text;
}

} // namespace zuvo::ota
