// The bundle state file: a state read from any text is written back in the file's own form
// and reads back equal; and any state, its texts taken from the input, survives the same
// round trip.

#include "common/fuzz/check.hpp"
#include "common/json/utf8.hpp"
#include "shell/src/ota/ota_state.hpp"

#include <array>
#include <optional>
#include <string>

namespace {

using zuvo::fuzz::check;
using zuvo::ota::OtaState;

// The state file's form: "{", six indented lines, "}", no line end after it.
void check_written(const OtaState& state) {
    const std::string text = zuvo::ota::ota_state_to_json(state);
    check(text.starts_with("{\n  \"activeBundleHash\": ") && text.ends_with("\n}"),
          "the state file opens and closes as written");
    const auto read = zuvo::ota::parse_ota_state(text);
    check(read.has_value() && *read == state, "a written state reads back equal");
    check(zuvo::ota::ota_state_to_json(*read) == text, "writing is stable");
}

// Six optional texts cut from the input at NUL bytes; a piece starting with 0x01 is absent.
OtaState state_from(std::string_view input) {
    std::array<std::optional<std::string>, 6> fields;
    for (auto& field : fields) {
        const auto cut = input.find('\0');
        const auto piece = input.substr(0, cut);
        input = cut == std::string_view::npos ? std::string_view{} : input.substr(cut + 1);
        if (!piece.starts_with('\x01')) {
            field = std::string(piece);
        }
    }
    return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = zuvo::fuzz::text_of(data, size);
    if (const auto state = zuvo::ota::parse_ota_state(text)) {
        check_written(*state);
    }
    // Texts of a state come from decoded JSON, so they are UTF-8.
    if (zuvo::json::is_utf8(text)) {
        check_written(state_from(text));
    }
    return 0;
}
