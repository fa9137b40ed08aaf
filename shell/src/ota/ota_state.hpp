#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuvo::ota {

// The program's own version and its runtime version for bundles: recorded in the
// state file and sent to the update server.
inline constexpr const char* BINARY_VERSION = "0.9.0";
inline constexpr const char* RUNTIME_VERSION = "8";

// The persistent state of the bundle store, the content of "state.json".
struct OtaState {
    std::optional<std::string> active_bundle_hash = std::nullopt;
    std::optional<std::string> pending_bundle_hash = std::nullopt;
    std::optional<std::string> active_version = std::nullopt;
    std::optional<std::string> pending_version = std::nullopt;
    std::optional<std::string> runtime_version = std::nullopt;
    std::optional<std::string> binary_version = std::nullopt;

    friend bool operator==(const OtaState&, const OtaState&) = default;
};

// True when the state names the bundle `hash` as its active or its pending one.
bool names_bundle(const OtaState& state, std::string_view hash);

// The state file's text: the six keys in order, one per line with an indent of two,
// null for an absent field, no line end after the closing brace. Cannot fail for
// this record, so it returns the text directly.
std::string ota_state_to_json(const OtaState& state);

// Reads a state file's text: an object whose six keys each hold a string or null (a
// missing key is absent, other keys are skipped). None for anything else, a repeated
// key and an array of the six values included.
std::optional<OtaState> parse_ota_state(std::string_view text);

} // namespace zuvo::ota
