/*
 * Converts OtaState to and from the state file's text. The writer builds the six keys by hand.
 * Parsing first checks that the text opens an object, then uses the generic record reader, driven
 * by the description below. names_bundle compares a hash with both the active and the pending
 * hash, and an absent field matches nothing.
 */
#include "shell/src/ota/ota_state.hpp"

#include "common/json/reader.hpp"
#include "common/json/writer.hpp"

namespace zuvo::ota {

// These key names must match the ones ota_state_to_json writes. A mismatched name would read back
// as an absent field, because a missing key is not an error.
inline auto json_record(json::record_tag<OtaState>) {
    return json::record<OtaState>("OtaState",
                                  json::field("activeBundleHash", &OtaState::active_bundle_hash),
                                  json::field("pendingBundleHash", &OtaState::pending_bundle_hash),
                                  json::field("activeVersion", &OtaState::active_version),
                                  json::field("pendingVersion", &OtaState::pending_version),
                                  json::field("runtimeVersion", &OtaState::runtime_version),
                                  json::field("binaryVersion", &OtaState::binary_version));
}

bool names_bundle(const OtaState& state, std::string_view hash) {
    return state.active_bundle_hash == hash || state.pending_bundle_hash == hash;
}

std::string ota_state_to_json(const OtaState& state) {
    return json::to_json_pretty(json::Object{
        {"activeBundleHash", state.active_bundle_hash},
        {"pendingBundleHash", state.pending_bundle_hash},
        {"activeVersion", state.active_version},
        {"pendingVersion", state.pending_version},
        {"runtimeVersion", state.runtime_version},
        {"binaryVersion", state.binary_version},
    });
}

std::optional<OtaState> parse_ota_state(std::string_view text) {
    // The record reader also takes the array form, which is no state file.
    const auto start = text.find_first_not_of(" \t\r\n");
    // Empty or all-blank text gives none, and so does text opening with '[' or with anything else
    // but '{'.
    if (start == std::string_view::npos || text[start] != '{') {
        return std::nullopt;
    }
    auto state = json::read<OtaState>(text);
    if (!state) {
        return std::nullopt;
    }
    return std::move(*state);
}

} // namespace zuvo::ota
