#pragma once

#include "shell/src/ota/ota_manifest.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zuvo::ota {

// Reads the whole body of a check answer. The error is the reader's description; the
// update check reports a fixed text instead.
std::expected<OtaCheckResponse, std::string>
read_check_response(std::span<const std::uint8_t> body);

// Reads the signed manifest text; the error is the reader's description followed by
// " at line {} column {}".
std::expected<OtaManifest, std::string> read_manifest(std::string_view text);

} // namespace zuvo::ota
