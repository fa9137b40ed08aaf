/*
 * Fills OtaSettings from the values compiled into the build settings header; nothing is read at
 * run time.
 */
#include "shell/src/ota/ota_settings.hpp"

#include "zuvo_build_settings.hpp"

namespace zuvo::ota {

OtaSettings build_ota_settings() {
    return {
        .base_url = build_settings::ota_base_url,
        .app_identifier = build_settings::app_identifier,
        .check_segment = build_settings::ota_check_segment,
        .verification_key = build_settings::ota_public_key,
    };
}

} // namespace zuvo::ota
