#pragma once

#include <string>

namespace zuvo::ota {

// Where updates come from and the key that signs them.
struct OtaSettings {
    // Absolute address without a trailing "/".
    std::string base_url;
    // The reverse-domain application identifier, a segment of the check address.
    std::string app_identifier;
    std::string check_segment;
    // 44 base64 characters of the 32-byte Ed25519 public key.
    std::string verification_key;
};

// The values the build was configured with.
OtaSettings build_ota_settings();

} // namespace zuvo::ota
