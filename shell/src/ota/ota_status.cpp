/*
 * Turns an OtaStatus snapshot into one compact line of JSON for the page, with the keys in a fixed
 * order. Unlike the state file, it is not pretty-printed.
 */
#include "shell/src/ota/ota_status.hpp"

#include "common/json/writer.hpp"

namespace zuvo::ota {

std::string ota_status_to_json(const OtaStatus& status) {
    return json::to_json(json::Object{
        {"hasUpdate", status.has_update},
        {"hasPending", status.has_pending},
        {"activeVersion", status.active_version},
        {"currentBundleHash", status.current_bundle_hash},
        {"pendingVersion", status.pending_version},
        {"pendingBundleHash", status.pending_bundle_hash},
        {"releaseNotes", status.release_notes},
    });
}

} // namespace zuvo::ota
