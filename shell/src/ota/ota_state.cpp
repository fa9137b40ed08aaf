#include "shell/src/ota/ota_state.hpp"

#include "shell/src/ota/json_text.hpp"

#include <array>
#include <utility>

namespace zuvo::ota {

std::string ota_state_to_json(const OtaState& state) {
    const std::array<std::pair<const char*, const std::optional<std::string>*>, 6> fields{{
        {"activeBundleHash", &state.active_bundle_hash},
        {"pendingBundleHash", &state.pending_bundle_hash},
        {"activeVersion", &state.active_version},
        {"pendingVersion", &state.pending_version},
        {"runtimeVersion", &state.runtime_version},
        {"binaryVersion", &state.binary_version},
    }};
    std::string text = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += i == 0 ? "\n  " : ",\n  ";
        append_json_string(text, fields[i].first);
        text += ": ";
        append_json_optional(text, *fields[i].second);
    }
    text += "\n}";
    return text;
}

} // namespace zuvo::ota
